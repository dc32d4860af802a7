# SPDX-License-Identifier: MIT
# The platform layer's seam: SDL and Xlib are known only to its backend in
# platform/sdl/. The rest of platform/ (the Win32-style operations and their
# records) reaches the system through the backend table (backend.hpp) alone,
# so no file of it may include an SDL or Xlib header or name one of their
# types, not even in a declaration. Comments may speak of them.
#
#   cmake -DROOT=<folder holding platform/> -P platform_seam.cmake
#
# Prints each offending line with its file and fails when there is one.
if(NOT ROOT)
  message(FATAL_ERROR "platform_seam: no ROOT given")
endif()
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/platform/*.cpp ${ROOT}/platform/*.hpp ${ROOT}/platform/*.h)
list(FILTER files EXCLUDE REGEX "^platform/sdl/")
if(NOT files)
  message(FATAL_ERROR "platform_seam: no sources under ${ROOT}/platform")
endif()

set(include_pattern "#[ \t]*include[ \t]*[<\"](SDL|X11/)")
set(word_pattern "(^|[^A-Za-z0-9_])(SDL_[A-Za-z0-9_]+|[US]int(8|16|32|64)|Display|XEvent|XID)([^A-Za-z0-9_]|$)")
set(found 0)
foreach(f IN LISTS files)
  file(STRINGS ${ROOT}/${f} lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${include_pattern}" OR code MATCHES "${word_pattern}")
      message("${f}: outside the SDL backend: ${line}")
      math(EXPR found "${found} + 1")
    endif()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "platform_seam: ${found} line(s) of platform/ outside platform/sdl/ include or name SDL or Xlib")
endif()
list(LENGTH files count)
message("platform_seam: ${count} files of platform/ outside platform/sdl/ know nothing of SDL or Xlib")
