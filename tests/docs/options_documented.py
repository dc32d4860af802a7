#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The options are the program's own (`clouds --help`); docs/usage.md explains
# them. This check fails when an option of --help is missing from the page, or
# when the page names an option that --help no longer has, so neither can
# drift from the other.
# Usage: options_documented.py CLOUDS_BINARY USAGE_MD [--refuses]
#   --refuses: show that the check refuses the page with an option taken out
#   and the page with an option that does not exist put in.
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


# A command of another program (`build/bench/panel_bench --benchmark_filter=…`,
# a line of a code block starting with one): its options are not ours.
SPAN = re.compile(r"`([^`\n]+)`")
OTHER_TOOLS_LINE = re.compile(r"^(\s*)(\S+)(.*)$")


def is_other_program(command):
    words = command.split()
    if not words or words[0].startswith("-"):
        return False
    first = words[0]
    # Environment settings before the command name.
    while "=" in first and len(words) > 1:
        words = words[1:]
        first = words[0]
    return "/" in first or first in {"cmake", "ctest", "cpack", "pip", "python3", "apt", "apt-get", "taskset"} and \
        not first.endswith("clouds")


def options_text(text):
    out = []
    in_block = False
    for line in text.splitlines():
        if line.strip().startswith("```"):
            in_block = not in_block
            continue
        if in_block and is_other_program(line.strip()) and "clouds " not in line:
            continue
        out.append(SPAN.sub(lambda m: "" if is_other_program(m.group(1)) and
                            not m.group(1).split()[0].endswith("clouds") else m.group(0), line))
    return "\n".join(out)


def disagreements(in_help, text):
    on_page = set(OPTION.findall(options_text(text)))
    return sorted(in_help - on_page), sorted(on_page - in_help)


def refuses(in_help, text):
    """The check must refuse the page with one option of --help taken out
    everywhere, and the page with an option --help does not have."""
    taken = sorted(in_help)[len(in_help) // 2]
    without = OPTION.sub(lambda m: "" if m.group(0) == taken else m.group(0), text)
    if disagreements(in_help, without)[0] != [taken]:
        print(f"FAIL: the page without {taken} was not refused for it", file=sys.stderr)
        return 1
    if disagreements(in_help, text + "\n`--no-such-option`\n")[1] != ["--no-such-option"]:
        print("FAIL: the page naming --no-such-option was not refused for it", file=sys.stderr)
        return 1
    print(f"ok: refused the page without {taken} and the page with --no-such-option")
    return 0


def main():
    binary, page = sys.argv[1], sys.argv[2]
    in_help = help_options(binary)
    if len(in_help) < 10:
        print(f"FAIL: found only {sorted(in_help)} in {binary} --help", file=sys.stderr)
        return 1
    with open(page, encoding="utf-8") as f:
        text = f.read()
    if sys.argv[3:] == ["--refuses"]:
        return refuses(in_help, text)
    missing, stale = disagreements(in_help, text)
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
