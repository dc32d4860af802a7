# SPDX-License-Identifier: MIT
# Writes the bash completion of clouds from what `clouds --help` says, so that
# a new option or a new value name needs no second list kept by hand.
# Run as: cmake -DCLOUDS=<binary> -DOUTPUT=<file> -P bash_completion.cmake
# The value an option takes is completed by its name in the help: DIR as a
# folder, FILE.ext as a file of that extension (or a folder on the way to
# one), FILE as any file; other values (numbers, sizes) get no suggestion.
execute_process(COMMAND ${CLOUDS} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLOUDS} --help ended with ${rc}")
endif()

string(REPLACE "\n" ";" lines "${help}")
set(words "")
set(cases "")
foreach(line IN LISTS lines)
  # "  -h,--help   text" or "  --name VALUE   text"
  if(NOT line MATCHES "^  ((-[a-zA-Z]),)?(--[a-z][a-z0-9-]*)( ([^ ]+))?( |$)")
    continue()
  endif()
  set(short "${CMAKE_MATCH_2}")
  set(long "${CMAKE_MATCH_3}")
  set(value "${CMAKE_MATCH_5}")
  list(APPEND words ${long})
  set(names "${long}")
  if(short)
    set(names "${short}|${long}")
  endif()
  if(value STREQUAL "DIR")
    string(APPEND cases "    ${names}) _clouds_files -d; return ;;\n")
  elseif(value MATCHES "^FILE\\.([A-Za-z0-9]+)$")
    string(APPEND cases "    ${names}) _clouds_files -f '!*.${CMAKE_MATCH_1}'; return ;;\n")
  elseif(value STREQUAL "FILE")
    string(APPEND cases "    ${names}) _clouds_files -f; return ;;\n")
  elseif(NOT value STREQUAL "")
    string(APPEND cases "    ${names}) return ;;\n")
  endif()
endforeach()
if(NOT words)
  message(FATAL_ERROR "no options found in the output of ${CLOUDS} --help")
endif()
list(JOIN words " " words)

file(WRITE ${OUTPUT} "# bash completion for clouds                               -*- shell-script -*-
# Made from `clouds --help` when clouds is built; do not edit.

# Completes the current word as folders (-d), or as files and folders whose
# files match the pattern given after -f (none: any file).
_clouds_files() {
  local cur=\${COMP_WORDS[COMP_CWORD]} IFS=$'\\n'
  compopt -o filenames 2>/dev/null
  if [[ \$1 == -d ]]; then
    COMPREPLY=(\$(compgen -d -- \"\$cur\"))
  elif [[ -n \${2:-} ]]; then
    COMPREPLY=(\$(compgen -d -- \"\$cur\") \$(compgen -f -X \"\$2\" -- \"\$cur\"))
  else
    COMPREPLY=(\$(compgen -f -- \"\$cur\"))
  fi
}

_clouds() {
  local cur=\${COMP_WORDS[COMP_CWORD]} prev=\"\"
  ((COMP_CWORD > 0)) && prev=\${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case \$prev in
${cases}  esac
  COMPREPLY=(\$(compgen -W \"${words}\" -- \"\$cur\"))
}
complete -F _clouds clouds
")
