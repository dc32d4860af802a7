# SPDX-License-Identifier: MIT
# The demo's folders as layers, tried on a small tree: two folders of app/,
# low and high (high builds on low), made libraries by the project's own rule
# (cmake/clouds_layers.cmake), with one include line added to one file. The
# tree is configured and built, and the outcome checked against EXPECT:
# "refused" (the build fails, and on that include) or "built".
#
#   cmake -DMODULE=<clouds_layers.cmake> -DROOT=<scratch folder> -DFILE=low/low.cpp
#         -DLINE=<include line> -DEXPECT=refused|built [-DCOMPILER=<c++>] -P app_layers.cmake
cmake_policy(VERSION 3.20)
foreach(arg MODULE ROOT FILE LINE EXPECT)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "app_layers: no ${arg} given")
  endif()
endforeach()

file(REMOVE_RECURSE ${ROOT})
file(WRITE ${ROOT}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(layers CXX)
include(${MODULE})
clouds_app_layer(low)
clouds_app_layer(high DEPS app_low)
")
file(WRITE ${ROOT}/app/low/low.hpp "#pragma once\nint low();\n")
file(WRITE ${ROOT}/app/low/low.cpp "#include \"app/low/low.hpp\"\nint low() { return 1; }\n")
file(WRITE ${ROOT}/app/high/high.hpp "#pragma once\nint high();\n")
file(WRITE ${ROOT}/app/high/high.cpp
  "#include \"app/high/high.hpp\"\n#include \"app/low/low.hpp\"\nint high() { return low() + 1; }\n")
# The line goes first, so that it is read whatever the file holds.
file(READ ${ROOT}/app/${FILE} text)
file(WRITE ${ROOT}/app/${FILE} "${LINE}\n${text}")

set(compiler)
if(COMPILER)
  set(compiler -DCMAKE_CXX_COMPILER=${COMPILER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${ROOT} -B ${ROOT}/build ${compiler}
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "app_layers: the small tree did not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${ROOT}/build
  RESULT_VARIABLE build_result OUTPUT_VARIABLE out ERROR_VARIABLE out)

# The header the added line names, to find in the compiler's complaint.
string(REGEX MATCH "[\"<]([^\">]+)[\">]" _ "${LINE}")
set(named ${CMAKE_MATCH_1})
if(EXPECT STREQUAL "refused")
  if(build_result EQUAL 0)
    message(FATAL_ERROR "app_layers: app/${FILE} with '${LINE}' was built; the layers must refuse it")
  endif()
  # As GCC and clang say that an included file is not there.
  string(REPLACE "." "\\." pattern "${named}")
  if(NOT out MATCHES "${pattern}: No such file|'${pattern}' file not found")
    message(FATAL_ERROR "app_layers: the build failed, but not for want of ${named}:\n${out}")
  endif()
  message("app_layers: app/${FILE} with '${LINE}' refused, as it must be")
elseif(EXPECT STREQUAL "built")
  if(NOT build_result EQUAL 0)
    message(FATAL_ERROR "app_layers: app/${FILE} with '${LINE}' did not build:\n${out}")
  endif()
  message("app_layers: app/${FILE} with '${LINE}' built")
else()
  message(FATAL_ERROR "app_layers: EXPECT is refused or built, not '${EXPECT}'")
endif()
