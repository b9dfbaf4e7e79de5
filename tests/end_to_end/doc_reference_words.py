#!/usr/bin/env python3
"""Checks that the words the reference for level authors gives a script author convert, and that
what it marks as not working does not:

    doc_reference_words.py REFERENCE FOLDER WEXLORN

- every example script of the page (a "```rhu" block) converts without a warning or an error;
- every trigger key and condition word the page lists converts, in one script;
- the Trigger entry's modifier words: each word its help offers is either one of the condition
  words that convert or one the page says is not a modifier, and each of those is refused.

Prints what disagrees and exits 1; exits 0 when the page and the converter agree."""
import os
import re
import subprocess
import sys


def sections(text):
    """{heading: body} for every "### heading" of the page."""
    found, name = {}, None
    for line in text.split("\n"):
        if line.startswith("### "):
            # The first of two headings of one name (the Trigger command, the Trigger record).
            name = line[4:].strip()
            found.setdefault(name, [])
            if found[name]:
                name = None
        elif name is not None:
            found[name].append(line)
    return {name: "\n".join(body) for name, body in found.items()}


def word_list(text):
    """"a, b, c or d" and "a, b and c" as words."""
    return [w for w in re.split(r",\s*|\s+or\s+|\s+and\s+", text.strip()) if w]


def convert(folder, wexlorn, name, script):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".rhu"), "w", encoding="utf-8") as out:
        out.write(script)
    run = subprocess.run([wexlorn], cwd=folder, capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    reference, folder, wexlorn = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    text = open(reference, encoding="utf-8").read()
    parts = sections(text)
    problems = []

    trigger = " ".join(parts.get("Trigger", "").split())
    offered = re.search(r"Modifer is ([A-Z, ]+)\.", trigger)
    working = re.search(r"a modifier is a condition word: (.*?), in any case", trigger)
    refused = re.search(r"([A-Z][A-Z, ]*(?: and [A-Z]+)?) are not modifiers", trigger)
    conditions = re.findall(r"^\| `(\w+)` \| \d+ \|$", parts.get("Trigger conditions", ""), re.M)
    keys = re.findall(r"`(\w+)`", parts.get("Trigger keys", ""))
    if not (offered and conditions and keys):
        print("the page lost its Trigger entry's modifier words, its condition table or its key list")
        return 1
    working = word_list(working.group(1)) if working else []
    refused = word_list(refused.group(1)) if refused else []
    if sorted(working) != sorted(conditions):
        problems.append("the Trigger entry names the conditions %s, the constants table %s" % (working, conditions))
    for word in word_list(offered.group(1)):
        if word not in refused and word.lower() not in conditions:
            problems.append("the Trigger entry offers the modifier %s and neither shows it working nor says it fails"
                            % word)

    examples = re.findall(r"^```rhu\n(.*?)^```$", text, re.M | re.S)
    lines = ["Trigger Key%d %s" % (n, key) for n, key in enumerate(keys)]
    lines += ["Trigger Condition%d SPACE %s" % (n, word) for n, word in enumerate(working)]
    good = "\n".join(examples + lines) + "\n"
    code, output = convert(os.path.join(folder, "good"), wexlorn, "words", good)
    if code != 0 or re.search(r"\b(warning|error)\b", output, re.I):
        problems.append("the page's examples, keys and conditions do not convert cleanly:\n" + output)

    for n, word in enumerate(refused):
        code, output = convert(os.path.join(folder, "refused%d" % n), wexlorn, "refused",
                               "Trigger Refused SPACE %s\n" % word)
        if code == 0 and not re.search(r"\berror\b", output, re.I):
            problems.append("the page says %s is not a modifier, and it converts:\n%s" % (word, output))

    print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
