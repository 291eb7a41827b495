#!/usr/bin/env bash
# The man page and --help list the same options: every option that `bbsintro --help`
# shows has its own entry in the OPTIONS section of the man page, and the man page
# documents no option that --help has dropped.
#
# usage: man_page.sh <path of bbsintro> <source dir>
set -euo pipefail
exe=$1
src=$2
help=$("$exe" --help)
python3 - "$src/packaging/bbsintro.6.in" "$help" <<'PY'
import re
import sys

page_path, help_text = sys.argv[1], sys.argv[2]
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z0-9][-A-Za-z0-9]*|--)(?![\w-])")

# In --help an option starts an indented line; aliases follow it after commas
# ("  -h, --help  this text").
in_help = set()
for line in help_text.splitlines():
    m = re.match(r"\s+(-[^\s,]*(?:,\s*-[^\s,]*)*)", line)
    if m:
        in_help.update(OPTION.findall(m.group(1)))

# In the man page an option is the tag line of a .TP entry in the OPTIONS section.
in_page = set()
section = None
tag_next = False
# The EXAMPLES' commands (.EX to .EE, continued lines joined), each with its options.
examples = []
in_example = False
for line in open(page_path, encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith(".SH"):
        section = line[3:].strip().strip('"')
        continue
    if section == "EXAMPLES":
        if line == ".EX":
            in_example = True
            examples.append("")
        elif line == ".EE":
            in_example = False
        elif in_example:
            examples[-1] += " " + line.replace("\\-", "-").replace("\\e", "")
        continue
    if section != "OPTIONS":
        continue
    if line.startswith(".TP"):
        tag_next = True
        continue
    if tag_next:
        tag_next = False
        tag = line.replace("\\-", "-")
        tag = re.sub(r"^\.[A-Z]+\s*", "", tag)
        tag = re.sub(r"\\f[BIRP]", "", tag)
        in_page.update(OPTION.findall(tag))

if not in_help:
    sys.exit("FAIL: found no options in bbsintro --help")
status = 0
for option in sorted(in_help - in_page):
    print(f"FAIL: bbsintro --help lists {option}, the man page's OPTIONS have no entry for it")
    status = 1
for option in sorted(in_page - in_help):
    print(f"FAIL: the man page documents {option}, which bbsintro --help does not list")
    status = 1
# Two examples that give the same options (whatever their values) show one thing twice.
seen = {}
for command in examples:
    key = tuple(sorted(OPTION.findall(command)))
    if key in seen:
        print(f"FAIL: the man page's EXAMPLES show the same options twice:\n  {seen[key].strip()}\n  {command.strip()}")
        status = 1
    seen[key] = command
if status == 0:
    print(f"ok: the man page has an entry for each of the {len(in_help)} options of --help, "
          f"and {len(examples)} examples each of their own")
sys.exit(status)
PY
