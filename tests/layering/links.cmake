# The include check reads the source tree and the framework's layer order (libs/CMakeLists.txt).
get_property(layers GLOBAL PROPERTY QEM_DAQ_LAYERS)
string(REPLACE ";" " " layers "${layers}")
target_compile_definitions(${target} PRIVATE QEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QEM_DAQ_LAYERS="${layers}")
