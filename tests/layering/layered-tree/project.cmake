# The project of a small tree in two layers over a base (the test copies it in as CMakeLists.txt), built
# as the framework is (libs/layers.cmake), into one shared library as the framework's is.
# tests/layering adds files that run against the layers and sees which build step refuses them.
cmake_minimum_required(VERSION 3.16)
project(layered-tree LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

include(${QEM_LAYERS_MODULE})
add_library(base OBJECT base/Base.cpp)
target_include_directories(base PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/base)
qem_add_layers(PREFIX tree SOURCE_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/tree INCLUDE_NAME tree
    TREES ${CMAKE_CURRENT_BINARY_DIR}/layers BASE base LAYERS low high PATTERNS *.cpp *.h)
add_library(tree SHARED $<TARGET_OBJECTS:base>)
foreach(target ${tree_LAYER_TARGETS})
    target_sources(tree PRIVATE $<TARGET_OBJECTS:${target}>)
endforeach()
# A program on the library, which waits for the layer checks as the framework's programs do.
add_executable(program program/main.cpp)
target_link_libraries(program PRIVATE tree)
add_dependencies(program tree-layer-checks)
