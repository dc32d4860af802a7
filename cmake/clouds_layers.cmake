# SPDX-License-Identifier: MIT
# How the tree's layers are made libraries that see only what they are given:
# the root CMakeLists.txt builds every layer with these, and the layering
# tests build small trees with them to see a breach refused.

# A subsystem library made of every source file in its directories, so adding a
# file never means editing a shared list. An empty directory gives an empty library.
function(clouds_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Each layer shows the code above it its public headers only. They are linked
# into an include folder of their own in the build tree (named as everywhere,
# "layer/file.hpp"), and no library above the platform is given the tree's
# root, so including another layer's internals fails to compile.
function(clouds_headers target scope folder)
  set(dir ${CMAKE_BINARY_DIR}/include/${folder})
  foreach(path ${ARGN})
    get_filename_component(parent ${dir}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${dir}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# One folder of app/ as the library app_<folder>: every source file in it,
# its headers shown as "app/<folder>/file.hpp" to itself and to the
# libraries that link it, and nothing of app/ but what DEPS gives, so that an
# include of a folder above it does not compile.
function(clouds_app_layer folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/${folder}/*.cpp)
  clouds_library(app_${folder} SOURCES ${sources} DEPS ${ARG_DEPS})
  clouds_headers(app_${folder} PUBLIC app-${folder} app/${folder})
endfunction()
