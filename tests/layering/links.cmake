# The include check reads the source tree and the framework's layer order (libs/CMakeLists.txt).
get_property(layers GLOBAL PROPERTY QEM_DAQ_LAYERS)
string(REPLACE ";" " " layers "${layers}")
target_compile_definitions(${target} PRIVATE QEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QEM_DAQ_LAYERS="${layers}")
# The layer build check builds its small tree with the framework's layer rules, this build's compiler
# and Ninja.
target_compile_definitions(${target} PRIVATE QEM_CMAKE_COMMAND="${CMAKE_COMMAND}"
    QEM_CMAKE_MAKE_PROGRAM="${CMAKE_MAKE_PROGRAM}" QEM_CXX_COMPILER="${CMAKE_CXX_COMPILER}"
    QEM_LAYERS_MODULE="${CMAKE_SOURCE_DIR}/libs/layers.cmake" QEM_LAYERED_TREE="${test_dir}/layered-tree")
