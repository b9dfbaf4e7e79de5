#!/usr/bin/env python3
"""Writes the reference for level authors (docs/reference.md) from what the programs define:

    make_reference.py WEXLORN TYPEFILE SOURCE_DIR OUTPUT

- the script commands from the converter's command table, as `WEXLORN --help` lists them;
- the object classes a level can create, with their members, types and defaults, from the
  class table the build writes beside the type file (GameClasses.txt, read by the build's
  class_table program from the classes the engine and the host register);
- the records the converter writes and the constants scripts name (trigger keys and
  conditions), from the type file the converter reads (its generated text form);
- what each class, member and published resource is for, from scripts/reference_text.txt, which
  names them as the programs do: a name there that the programs do not define stops the run, so
  a description cannot outlive what it describes.

The test suite runs it and fails when the committed page differs from what it writes."""
import os
import re
import subprocess
import sys


def commands(wexlorn):
    """[(name, synopsis, help)]: a command's synopsis may wrap onto lines of its own before the
    blank line that opens its help, whose lines are indented by four blanks."""
    text = subprocess.run([wexlorn, "--help"], capture_output=True, text=True, check=True).stdout
    lines = text.split("\n")
    start = lines.index("Recognized commands are:") + 1
    found, previous = [], ""
    for line in lines[start:]:
        if line.startswith("    ") and found:
            found[-1][2].append(line.strip())
        elif line.strip() and previous.strip() and not previous.startswith("    ") and found:
            found[-1][1] += " " + line.strip()
        elif line.strip():
            name, _, synopsis = line.partition(" ")
            found.append([name, synopsis.strip(), []])
        previous = line
    # A correction of the stored help stands in a paragraph of its own.
    return [(name, synopsis, " ".join(help_lines).replace(" In this converter: ", "\n\nIn this converter: "))
            for name, synopsis, help_lines in found]


def classes(table_path):
    """({class: (parent, [(member, type, default)])}, [resource]): each class with its whole
    member table, and the resources the engine publishes by name."""
    table, resources, current = {}, [], None
    for line in open(table_path, encoding="utf-8").read().split("\n"):
        fields = line.split("\t")
        if line.startswith("\t") and current:
            table[current][1].append(tuple(fields[1:4]))
        elif len(fields) == 2 and fields[0] == "resource":
            resources.append(fields[1])
            current = None
        elif len(fields) == 2 and fields[0] in ("name", "record"):
            current = None
        elif len(fields) == 2:
            # The table leaves the parent out for direct descendants of the root class.
            current = fields[0]
            table[current] = (fields[1] or "GObject", [])
        else:
            current = None
    return table, sorted(set(resources))


def descriptions(path):
    """{key: text} from the description file: "[Class]" or "[resource Name]" opens a section
    whose first paragraph describes it; "Member, Member: text" lines describe members the
    section's class declares ("Name*" stands for every member starting with Name). Lines
    starting with blanks continue the line above; "#" lines are comments."""
    # last: the keys a continuation line adds to (all the names of a member line).
    found, section, last = {}, None, []
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        if line[0] in " \t":
            if not last:
                sys.exit("%s(%d): a continuation line with nothing to continue" % (path, number))
            for key in last:
                found[key] += " " + line.strip()
            continue
        heading = re.match(r"^\[(?:(resource) )?(\w+)\]$", line)
        if heading:
            section = (heading.group(1) or "class", heading.group(2))
            last = [section]
            found.setdefault(section, "")
            continue
        if section is None:
            sys.exit("%s(%d): text before the first section" % (path, number))
        member = re.match(r"^([\w.*]+(?:, [\w.*]+)*): (.*)$", line)
        if not member:
            if found[section] and last != [section]:
                sys.exit("%s(%d): the section's own text goes before its members" % (path, number))
            found[section] = (found[section] + " " + line.strip()).strip()
            last = [section]
            continue
        if section[0] != "class":
            sys.exit("%s(%d): a member line in a resource's section" % (path, number))
        last = [("member", section[1], name) for name in member.group(1).split(", ")]
        for key in last:
            found[key] = member.group(2).strip()
    return found


def member_text(notes, owner, member):
    exact = notes.get(("member", owner, member))
    if exact is not None:
        return exact
    # The longest pattern that fits: "Intensity2*" before "Intensity*".
    fits = [(len(key[2]), text) for key, text in notes.items()
            if key[0] == "member" and key[1] == owner and key[2].endswith("*") and member.startswith(key[2][:-1])]
    return max(fits)[1] if fits else ""


def row_meaning(notes, name, owner, member, previous):
    """A member's meaning is written out once, at the class that declares it; a class that
    inherits it links there, and a row saying what the row above says (X, Y, Z) says so."""
    if owner != name:
        return "See [`%s`](#%s)." % (owner, owner.lower())
    text = member_text(notes, owner, member)
    if previous == (owner, text) and text:
        return "As above."
    return text


def check_descriptions(notes, table, resources, path):
    """Every name the description file uses is one the programs define, at the class that
    declares it."""
    wrong = []
    for key in notes:
        if key[0] == "class" and key[1] not in table:
            wrong.append("class %s is not registered" % key[1])
        elif key[0] == "resource" and key[1] not in resources:
            wrong.append("resource %s is not published" % key[1])
        elif key[0] == "member":
            owner, member = key[1], key[2]
            declared = [m[0] for m in inherited(owner, table)[1] if m[3] == owner] if owner in table else []
            if not any(d == member or (member.endswith("*") and d.startswith(member[:-1])) for d in declared):
                wrong.append("%s does not declare a member %s" % (owner, member))
    if wrong:
        sys.exit("%s names what the programs do not define:\n  %s" % (path, "\n  ".join(wrong)))


def type_file(path):
    text = open(path, encoding="utf-8").read()
    constants = re.findall(r"^const __rhuexport ([\w ]+?) (\w+) = ([^;]+);", text, re.M)
    records = []
    for kind, name, base, body, size in re.findall(
            r"^(class|struct|union) __rhuexport (\w+)(?: : public (\w+))?\n\{\n(.*?)\n\};\t// Size = (\d+)", text,
            re.M | re.S):
        fields = [f.strip().rstrip(";") for f in body.split("\n")
                  if f.strip() and "(" not in f and not f.strip().startswith("//")]
        records.append((kind, name, base, fields, size))
    return constants, records


def inherited(name, table):
    """The class's chain and its members, own ones first, each with the class that adds it."""
    chain = []
    while name:
        chain.append(name)
        name = table[name][0] if name in table else None
    members = lambda owner: table[owner][1] if owner in table else []
    rows = []
    for at, owner in enumerate(chain):
        above = {member[0] for member in members(chain[at + 1])} if at + 1 < len(chain) else set()
        rows += [member + (owner,) for member in members(owner) if member[0] not in above]
    return chain, rows


def write(out, wexlorn, types, notes_path):
    w = out.write
    table, resources = classes(os.path.join(os.path.dirname(types), "GameClasses.txt"))
    notes = descriptions(notes_path)
    check_descriptions(notes, table, resources, notes_path)
    w("# Reference for level authors\n\n")
    w("Generated by `scripts/make_reference.py` from the converter's command table, the classes\n"
      "the engine and the host register with their editable members, the type file, and the\n"
      "descriptions in `scripts/reference_text.txt`; the test suite fails when this page and the\n"
      "programs disagree. Do not edit it by hand: edit the description file and regenerate.\n\n")
    w("- [Writing scripts](#writing-scripts)\n- [Script commands](#script-commands)\n"
      "- [Object classes](#object-classes)\n- [Resources the engine publishes](#resources-the-engine-publishes)\n"
      "- [Constants](#constants)\n- [Records](#records)\n\n")

    w("## Writing scripts\n\n")
    w("A script is a list of statements, one command each, written over as many lines as it needs.\n"
      "Comments are written as in C++: `//` to the end of the line, or `/* ... */` over any number\n"
      "of lines; a `#` does not start a comment. The test suite converts this example:\n\n")
    w("```rhu\n"
      "// A line comment.\n"
      "/* A block comment,\n"
      "   over two lines. */\n"
      "Trigger Jump SPACE onpress   // keys and conditions as listed under Constants\n"
      "Trigger Save LCONTROL isdown + S\n"
      "LayoutParams Clock CGameTimer\n"
      "{\n"
      "}\n"
      "```\n\n")
    w("Where a command's built-in help (printed by `wexlorn --help` and repeated below) says\n"
      "something this converter does not do, a line starting \"In this converter:\" follows it\n"
      "with what works here.\n\n")

    w("## Script commands\n\n")
    for name, synopsis, help_text in commands(wexlorn):
        w("### %s\n\n    %s %s\n\n%s\n\n" % (name, name, synopsis, help_text))

    w("## Object classes\n\n")
    w("Every class a `LayoutParams` (or `DefaultParams`, `EmbeddedParams`) block can name, with\n"
      "the members a block can set: its own and those of the classes it derives from. Member\n"
      "types are the engine's; a block writes `float`, `int`, `DWORD` or `id` for numbers and\n"
      "names, and `CRendResource *` (or the pointer type shown) with a resource label. A member\n"
      "not set keeps the value the class gives it, shown as the default: what an object holds\n"
      "before any block fills it (a level's `DefaultParams` block for the class replaces it).\n"
      "Some classes take a 0 there for a setting of their own as the object starts: a menu's\n"
      "`RepeatRate`, a decal's `DrawRadius`.\n\n")
    w("A pointer member takes a label of the kind its type names: a texture's label for a\n"
      "`CRendTexture *`, a particle's for a `ParticleDef *`, a text for a `char *`. A member whose\n"
      "type is a class of this list (`GMenuItem *`, `CMover *`) holds an object the engine makes:\n"
      "it takes an `embedded` block of that class or one derived from it, and no label; an\n"
      "`embedded` block for any other member is refused. The converter stops at the line that\n"
      "gives a member a label of another kind, and the engine refuses a file that does.\n\n")
    w("Units, unless a member says otherwise: positions and sizes in world units (the 3-D world's\n"
      "own unit; a terrain map's cell is one unit; in viewport 7, the 640 by 480 overlay, they are\n"
      "pixels); angles in radians; times in seconds; colours as channels whose scale (0 to 1 or 0 to\n"
      "255) each member gives. An `id` or a\n"
      "`DWORD` that names something takes the name's label and stores its key. A member described as\n"
      "having no effect is kept in the object's data and read by nothing in this engine.\n\n")
    for name in sorted(table):
        chain, rows = inherited(name, table)
        w("### %s\n\n" % name)
        if notes.get(("class", name)):
            w("%s\n\n" % notes[("class", name)])
        if len(chain) > 1:
            w("Derives from %s.\n\n" % ", ".join("`%s`" % c for c in chain[1:]))
        if not rows:
            w("No members a block can set.\n\n")
            continue
        w("| member | type | default | from | meaning |\n| --- | --- | --- | --- | --- |\n")
        previous = None
        for member, kind, default, owner in rows:
            w("| `%s` | `%s` | %s | %s | %s |\n" % (member, kind, "`%s`" % default if default else "", owner,
                                                  row_meaning(notes, name, owner, member, previous)))
            previous = (owner, member_text(notes, owner, member))
        w("\n")

    w("## Resources the engine publishes\n\n")
    w("Labels a `CRendResource *` member can take without a statement loading anything: shapes the\n"
      "engine draws itself. Most of them are sized by the object that shows them, from its\n"
      "`Locator.Position` and `Locator.Rotation`, which then mean two corners and not a place and a\n"
      "turn. Colours are white unless the game gives the object's render a colour.\n\n")
    for name in resources:
        w("### %s\n\n%s\n\n" % (name, notes.get(("resource", name)) or "No description yet."))

    constants, records = type_file(types)
    w("## Constants\n\n")
    w("`Trigger NAME KEY [CONDITION] + KEY ...` names keys without their `INPUT_` prefix and\n"
      "conditions without `INPUT_CONDITION_`, in any case (`Trigger Save LCONTROL isdown + S`).\n\n")
    keys = [(n, v) for _, n, v in constants if n.startswith("INPUT_") and not n.startswith(
        ("INPUT_DEVICE_", "INPUT_CONDITION_", "INPUT_CONFIG_"))]
    conditions = [(n, v) for _, n, v in constants if n.startswith("INPUT_CONDITION_")]
    w("### Trigger conditions\n\n| condition | value |\n| --- | --- |\n")
    for n, v in conditions:
        w("| `%s` | %s |\n" % (n[len("INPUT_CONDITION_"):].lower(), v))
    w("\n### Trigger keys\n\n")
    w(", ".join("`%s`" % n[len("INPUT_"):] for n, _ in keys) + "\n\n")
    w("### Other constants of the type file\n\n| constant | type | value |\n| --- | --- | --- |\n")
    for kind, n, v in constants:
        if not n.startswith("INPUT_"):
            w("| `%s` | `%s` | %s |\n" % (n, kind, v))

    w("\n## Records\n\nThe records the converter writes into packed data, as the type file lays them out.\n\n")
    for kind, name, base, fields, size in records:
        w("### %s\n\n%s of %s bytes%s.\n\n" % (name, kind, size, ", derived from `%s`" % base if base else ""))
        if fields:
            w("".join("    %s\n" % f for f in fields) + "\n")


def main():
    # Every class comes from the build's class table; the repository gives the descriptions.
    wexlorn, types, source, output = sys.argv[1:5]
    notes = os.path.join(source, "scripts", "reference_text.txt")
    with open(output, "w", encoding="utf-8") as out:
        write(out, wexlorn, types, notes)


if __name__ == "__main__":
    main()
