#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The options are the program's own (`clouds --help`); docs/usage.md explains
# them. This check fails when an option of --help is missing from the page, or
# when the page names an option that --help no longer has, so neither can
# drift from the other.
# Usage: options_documented.py CLOUDS_BINARY USAGE_MD
import re
import subprocess
import sys

# An option as the page and the help text write it: two dashes and a name,
# not part of a longer word (`--view-angles=10,-5` names --view-angles).
OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9_-]*[a-z0-9]")


def help_options(binary):
    text = subprocess.run([binary, "--help"], check=True, capture_output=True, text=True).stdout
    options = set()
    for line in text.splitlines():
        # Option lines start with the option itself: "  -h,--help  show ...".
        stripped = line.strip()
        if stripped.startswith("-"):
            first = stripped.split()[0]
            options.update(OPTION.findall(first))
    return options


def page_options(path):
    with open(path, encoding="utf-8") as page:
        return set(OPTION.findall(page.read()))


def main():
    binary, page = sys.argv[1], sys.argv[2]
    in_help = help_options(binary)
    on_page = page_options(page)
    if len(in_help) < 10:
        print(f"FAIL: found only {sorted(in_help)} in {binary} --help", file=sys.stderr)
        return 1
    missing = sorted(in_help - on_page)
    stale = sorted(on_page - in_help)
    for option in missing:
        print(f"FAIL: {option} (in --help) is not explained in {page}", file=sys.stderr)
    for option in stale:
        print(f"FAIL: {page} names {option}, which --help does not have", file=sys.stderr)
    if missing or stale:
        return 1
    print(f"ok: the {len(in_help)} options of --help and {page} agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
