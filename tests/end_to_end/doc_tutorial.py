#!/usr/bin/env python3
"""Turns a documentation page into a shell script and runs it: every fenced block whose info
string names a file ("```rhu file=zel/level1.rhu") is written to that file, and every "```sh"
block runs, all in page order, stopping at the first failing command.

    doc_tutorial.py PAGE FOLDER SOURCE_DIR BINARY_DIR

The page's placeholder for the repository ("/path/to/marlgate") becomes SOURCE_DIR, and what it
takes from "$MARLGATE/build" (programs, the engine library) comes from BINARY_DIR."""
import re
import subprocess
import sys


def script_of(page, source_dir, binary_dir):
    lines = open(page, encoding="utf-8").read().split("\n")
    out = ["set -euo pipefail"]
    at = 0
    while at < len(lines):
        fence = re.match(r"^```(\S*)(.*)$", lines[at])
        if not fence or not fence.group(1):
            at += 1
            continue
        end = lines.index("```", at + 1)
        body = lines[at + 1:end]
        named = re.search(r"\bfile=(\S+)", fence.group(2))
        if named:
            out.append("cat > '%s' <<'TUTORIAL_FILE_END'" % named.group(1))
            out += body
            out.append("TUTORIAL_FILE_END")
        elif fence.group(1) == "sh":
            out += body
        at = end + 1
    text = "\n".join(out) + "\n"
    text = text.replace("/path/to/marlgate", source_dir)
    return text.replace("$MARLGATE/build/", binary_dir + "/")


def main():
    page, folder, source_dir, binary_dir = sys.argv[1:5]
    script = script_of(page, source_dir, binary_dir)
    with open(folder + "/tutorial.sh", "w") as out:
        out.write(script)
    return subprocess.call(["bash", folder + "/tutorial.sh"], cwd=folder)


if __name__ == "__main__":
    sys.exit(main())
