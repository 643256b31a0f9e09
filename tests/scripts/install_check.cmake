# `cmake --install` of this build into a fresh prefix: the six programs, the framework library and
# the documents are there, the README says how to start the installed programs, and an installed
# program runs without the build tree (its help).
# Called with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
include(GNUInstallDirs)
set(expected
    bin/qem-ovik2 bin/qem-hov16ve bin/qem-kivra bin/qem-yit-kib bin/qem-wox-kib bin/qem-wox-gix
    ${CMAKE_INSTALL_LIBDIR}/libqem-daq.so
    share/doc/qem-daq/README.md share/doc/qem-daq/docs/README.md share/doc/qem-daq/docs/options.md
    share/doc/qem-daq/docs/simulation.md)
foreach(file ${expected})
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
# The installed README starts the installed programs, not the source tree's scripts or build.
file(READ ${PREFIX}/share/doc/qem-daq/README.md readme)
foreach(program qem-ovik2 qem-hov16ve qem-kivra qem-yit-kib qem-wox-kib qem-wox-gix)
    if(NOT readme MATCHES "\n    ${PREFIX}/bin/${program} --")
        message(FATAL_ERROR "the installed README does not start ${PREFIX}/bin/${program}:\n${readme}")
    endif()
endforeach()
foreach(source_only "scripts/" "build/bench" "@QEM_")
    string(FIND "${readme}" "${source_only}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the installed README names '${source_only}', which an installation has not:\n${readme}")
    endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/qem-hov16ve --help RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT help MATCHES "^Usage: qem-hov16ve")
    message(FATAL_ERROR "the installed qem-hov16ve does not run: ${result} ${help} ${error}")
endif()
# Its help ends with the installed documents, not the source tree's.
if(NOT help MATCHES "Documents: ${PREFIX}/share/doc/qem-daq/docs \\(README.md there lists them\\)\\.\n$")
    message(FATAL_ERROR "the installed qem-hov16ve's help does not end with its documents: ${help}")
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed and run")
