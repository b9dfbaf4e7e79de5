#!/usr/bin/env python3
"""Turns a documentation page into a shell script and runs it: every fenced block whose info
string names a file ("```rhu file=zel/level1.rhu") is written to that file, and every "```sh"
block runs, all in page order, stopping at the first failing command.

    doc_tutorial.py PAGE FOLDER SOURCE_DIR BINARY_DIR
    doc_tutorial.py --files PAGE FOLDER

The page's placeholder for the repository ("/path/to/marlgate") becomes SOURCE_DIR, and what it
takes from "$MARLGATE/build" (programs, the engine library) comes from BINARY_DIR. With --files
only the page's files are written into FOLDER, where its commands would write them, and no
command runs."""
import os
import re
import subprocess
import sys


def blocks_of(page):
    """The page's fenced blocks in page order: (info word, file name or None, lines)."""
    lines = open(page, encoding="utf-8").read().split("\n")
    at = 0
    while at < len(lines):
        fence = re.match(r"^```(\S*)(.*)$", lines[at])
        if not fence or not fence.group(1):
            at += 1
            continue
        end = lines.index("```", at + 1)
        named = re.search(r"\bfile=(\S+)", fence.group(2))
        yield fence.group(1), named.group(1) if named else None, lines[at + 1:end]
        at = end + 1


def script_of(page, source_dir, binary_dir):
    out = ["set -euo pipefail"]
    for kind, name, body in blocks_of(page):
        if name:
            out.append("cat > '%s' <<'TUTORIAL_FILE_END'" % name)
            out += body
            out.append("TUTORIAL_FILE_END")
        elif kind == "sh":
            out += body
    text = "\n".join(out) + "\n"
    text = text.replace("/path/to/marlgate", source_dir)
    return text.replace("$MARLGATE/build/", binary_dir + "/")


def write_files(page, folder):
    for _, name, body in blocks_of(page):
        if name:
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write("\n".join(body) + "\n")


def main():
    if sys.argv[1] == "--files":
        write_files(sys.argv[2], sys.argv[3])
        return 0
    page, folder, source_dir, binary_dir = sys.argv[1:5]
    script = script_of(page, source_dir, binary_dir)
    with open(folder + "/tutorial.sh", "w") as out:
        out.write(script)
    return subprocess.call(["bash", folder + "/tutorial.sh"], cwd=folder)


if __name__ == "__main__":
    sys.exit(main())
