# A library built in layers, bottom first: every file under SOURCE_ROOT joins the deepest layer
# whose folder holds it, and each layer becomes an object library that sees only its own folder and
# the layers below it, through a tree of links per layer (<INCLUDE_NAME>/<layer>/...) under TREES.
# The build holds the order three ways:
# - an include that runs upward names no file the compiler can find;
# - each header compiles on its own: its own source includes it first, or a source of one line,
#   generated here, does (<prefix>-<layer>-headers);
# - each layer's objects link, as a throwaway shared object with no undefined symbol left
#   (-z defs), against the layers below it and LINKS alone (<prefix>-<layer>-link), so a call
#   into a higher layer fails even without an include. The caller still makes the one library
#   from <PREFIX>_LAYER_TARGETS.
# <PREFIX>-layer-checks stands for every check: what depends on it (a program) is built only after
# all of them passed, also when it is built alone.
#
# qem_add_layers(PREFIX p SOURCE_ROOT dir INCLUDE_NAME name TREES dir BASE object-library
#                LAYERS layer... PATTERNS glob... LINKS library... [CHECK_LINK_OPTIONS option...])
# BASE lies below every layer and is link-checked as the first of them; CHECK_LINK_OPTIONS go to the
# link checks alone. Sets <PREFIX>_LAYER_TARGETS and makes <PREFIX>-layer-checks.

set(QEM_LAYERS_HEADER_PATTERN "\\.(h|hpp)$")

function(_qem_layer_of layers relative result)
    set(best "")
    foreach(layer ${layers})
        string(LENGTH "${layer}" length)
        string(LENGTH "${best}" best_length)
        string(FIND "${relative}" "${layer}/" at)
        if(at EQUAL 0 AND length GREATER best_length)
            set(best ${layer})
        endif()
    endforeach()
    set(${result} "${best}" PARENT_SCOPE)
endfunction()

# Whether the source beside `header` (same name, .cpp) opens with its include, so that compiling the
# source compiles the header on its own. Read when CMake runs: a fresh build always decides anew.
function(_qem_header_opens_source header include_name relative result)
    set(${result} FALSE PARENT_SCOPE)
    string(REGEX REPLACE "\\.[^./]+$" ".cpp" source "${header}")
    if(NOT EXISTS "${source}")
        return()
    endif()
    file(STRINGS "${source}" directives REGEX "^[ \t]*#")
    if(NOT directives)
        return()
    endif()
    list(GET directives 0 first)
    get_filename_component(name "${header}" NAME)
    string(REPLACE "." "\\." name "${name}")
    string(REPLACE "." "\\." relative "${relative}")
    if(first MATCHES "^[ \t]*#[ \t]*include[ \t]*(\"${name}\"|[<\"]${include_name}/${relative}[>\"])")
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()

# The link check of one object library: its objects in a shared object that must resolve every
# symbol in the checks below it and `links`.
function(_qem_link_check target below links options directory)
    add_library(${target}-link SHARED)
    target_link_libraries(${target}-link PRIVATE ${target} PUBLIC ${below} ${links})
    # Debug sections are not what is checked: leaving them out keeps the link short.
    target_link_options(${target}-link PRIVATE -Wl,-z,defs -Wl,--strip-debug ${options})
    set_target_properties(${target}-link PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${directory}
        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

function(qem_add_layers)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;SOURCE_ROOT;INCLUDE_NAME;TREES;BASE"
        "LAYERS;PATTERNS;LINKS;CHECK_LINK_OPTIONS")
    set(globs "")
    foreach(pattern ${arg_PATTERNS})
        list(APPEND globs ${arg_SOURCE_ROOT}/${pattern})
    endforeach()
    file(GLOB_RECURSE all_files CONFIGURE_DEPENDS ${globs})

    foreach(layer ${arg_LAYERS})
        string(MAKE_C_IDENTIFIER "${layer}" id)
        set(files_${id} "")
    endforeach()
    file(RELATIVE_PATH root_in_source ${CMAKE_SOURCE_DIR} ${arg_SOURCE_ROOT})
    foreach(file ${all_files})
        file(RELATIVE_PATH relative ${arg_SOURCE_ROOT} ${file})
        _qem_layer_of("${arg_LAYERS}" "${relative}" layer)
        if(layer STREQUAL "")
            message(FATAL_ERROR "${root_in_source}/${relative} lies in no layer: put its folder into the "
                "layer order where it belongs (libs/CMakeLists.txt), and into tests/layering's copy of it")
        endif()
        string(MAKE_C_IDENTIFIER "${layer}" id)
        list(APPEND files_${id} ${file})
    endforeach()

    set(links_dir ${arg_TREES}-links)
    set(checks_dir ${arg_TREES}-checks)
    file(REMOVE_RECURSE ${arg_TREES} ${checks_dir})
    _qem_link_check(${arg_BASE} "" "${arg_LINKS}" "${arg_CHECK_LINK_OPTIONS}" ${links_dir})
    set(checks_target ${arg_PREFIX}-layer-checks)
    add_custom_target(${checks_target})
    add_dependencies(${checks_target} ${arg_BASE}-link)
    set(below ${arg_BASE})
    set(layer_targets "")
    foreach(layer ${arg_LAYERS})
        string(MAKE_C_IDENTIFIER "${layer}" id)
        set(tree ${arg_TREES}/${id})
        # <INCLUDE_NAME>/<layer> links to the layer's folder, or, where a deeper layer lies inside
        # that folder, to each of the layer's own files.
        set(nested FALSE)
        foreach(other ${arg_LAYERS})
            string(FIND "${other}" "${layer}/" at)
            if(at EQUAL 0)
                set(nested TRUE)
            endif()
        endforeach()
        get_filename_component(parent ${tree}/${arg_INCLUDE_NAME}/${layer} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        if(nested)
            foreach(file ${files_${id}})
                file(RELATIVE_PATH relative ${arg_SOURCE_ROOT} ${file})
                get_filename_component(folder ${tree}/${arg_INCLUDE_NAME}/${relative} DIRECTORY)
                file(MAKE_DIRECTORY ${folder})
                file(CREATE_LINK ${file} ${tree}/${arg_INCLUDE_NAME}/${relative} SYMBOLIC)
            endforeach()
        elseif(EXISTS ${arg_SOURCE_ROOT}/${layer})
            file(CREATE_LINK ${arg_SOURCE_ROOT}/${layer} ${tree}/${arg_INCLUDE_NAME}/${layer} SYMBOLIC)
        endif()

        set(target ${arg_PREFIX}-${id})
        if(files_${id})
            add_library(${target} OBJECT ${files_${id}})
            target_include_directories(${target} PUBLIC ${tree})
            target_link_libraries(${target} PUBLIC ${below})
            # A form is found beside the class that includes its ui_ header.
            set_target_properties(${target} PROPERTIES AUTOUIC_SEARCH_PATHS ${arg_SOURCE_ROOT}/${layer})
            list(APPEND layer_targets ${target})
            _qem_link_check(${target} ${below}-link "" "${arg_CHECK_LINK_OPTIONS}" ${links_dir})
            add_dependencies(${checks_target} ${target}-link)
        else()
            add_library(${target} INTERFACE)
            target_include_directories(${target} INTERFACE ${tree})
            target_link_libraries(${target} INTERFACE ${below})
            # Nothing to check: the layer above checks against the one below this.
            add_library(${target}-link INTERFACE)
            target_link_libraries(${target}-link INTERFACE ${below}-link)
        endif()

        # Each header on its own, also those that only a higher layer includes.
        set(checks "")
        foreach(file ${files_${id}})
            if(NOT file MATCHES "${QEM_LAYERS_HEADER_PATTERN}")
                continue()
            endif()
            file(RELATIVE_PATH relative ${arg_SOURCE_ROOT} ${file})
            _qem_header_opens_source(${file} ${arg_INCLUDE_NAME} ${relative} opens)
            if(NOT opens)
                set(check ${checks_dir}/${relative}.cpp)
                file(CONFIGURE OUTPUT ${check} CONTENT "#include <${arg_INCLUDE_NAME}/${relative}>\n" @ONLY)
                list(APPEND checks ${check})
            endif()
        endforeach()
        if(checks)
            add_library(${target}-headers OBJECT ${checks})
            target_link_libraries(${target}-headers PRIVATE ${target})
            # Only the compiler's verdict matters here.
            target_compile_options(${target}-headers PRIVATE -g0)
            set_target_properties(${target}-headers PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
            add_dependencies(${checks_target} ${target}-headers)
        endif()
        set(below ${target})
    endforeach()
    set(${arg_PREFIX}_LAYER_TARGETS ${layer_targets} PARENT_SCOPE)
endfunction()
