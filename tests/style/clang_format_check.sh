#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree follows its .clang-format: clang-format would change no C or C++
# source file that git tracks. Skipped (77) where clang-format or git is
# missing, or the tree is no git checkout.
# Usage: clang_format_check.sh SOURCE_DIR
set -u
cd "${1:?source dir}" || exit 1
command -v clang-format >/dev/null || { echo "skip: no clang-format"; exit 77; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "skip: not a git checkout"; exit 77; }
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.c')
[ "${#files[@]}" -gt 0 ] || { echo "FAIL: no source files found"; exit 1; }
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/clang_format_check.$$; then
  grep -m 10 'error:' /tmp/clang_format_check.$$
  rm -f /tmp/clang_format_check.$$
  echo "FAIL: files differ from .clang-format; run: git ls-files '*.cpp' '*.hpp' '*.h' '*.c' | xargs clang-format -i"
  exit 1
fi
rm -f /tmp/clang_format_check.$$
echo "ok: ${#files[@]} files follow .clang-format"
