#!/usr/bin/env python3
"""Lists every skipped test case, with its reason, from GoogleTest's XML results.

Usage: list_skipped.py [--since EPOCH_SECONDS] FOLDER...

Each test program of the build writes its results to test-results/ in the build folder. A
skipped case counts as passed in CTest's summary; this makes it seen. Only files written since
EPOCH_SECONDS count, so results of tests run before (or no longer built) are not reported
again. A folder that does not exist, or a file that cannot be read, is said and passed over:
the listing never fails a run by itself.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def result_files(folder, since):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(root, name)
            if name.endswith(".xml") and os.path.getmtime(path) >= since:
                yield path


def skipped_cases(path):
    """(case, reason) for every skipped case of one result file."""
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None and case.get("result") != "skipped":
            continue
        reason = ""
        if skipped is not None:
            reason = skipped.get("message") or skipped.text or ""
        # GoogleTest puts the file and line of GTEST_SKIP before the message.
        reason = " ".join(line.strip() for line in reason.splitlines() if line.strip())
        yield "%s.%s" % (case.get("classname"), case.get("name")), reason


def main(arguments):
    since = 0.0
    if arguments[:1] == ["--since"]:
        since = float(arguments[1])
        arguments = arguments[2:]
    found = []
    for folder in arguments:
        if not os.path.isdir(folder):
            print("list_skipped: no results in %s" % folder)
            continue
        for path in result_files(folder, since):
            program = os.path.splitext(os.path.relpath(path, folder))[0]
            try:
                found.extend((program, case, reason) for case, reason in skipped_cases(path))
            except (ElementTree.ParseError, OSError) as error:
                print("list_skipped: cannot read %s: %s" % (path, error))
    print("Skipped test cases: %d" % len(found))
    for program, case, reason in found:
        print("  %s: %s: %s" % (program, case, reason or "(no reason given)"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
