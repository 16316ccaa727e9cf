#!/usr/bin/env python3
"""The reference in docs/ keeps up with the programs: every environment
variable the programs read is in the switches page's table, every program in
tools/ is on the tools page, every fuzz target in fuzz/ is on the testing
page, every option a tool accepts is named somewhere in
docs/, every relative link between README.md and the docs pages resolves (the
file and, after '#', a heading's anchor as GitHub renders it), and every docs
page is linked from README.md. Each missing name or broken link is printed on
a line of its own and the check fails.

Names are read from the source, not from a list kept here:
- environment variables: every string literal "ORU_..." and every literal
  argument of getenv() in the programs' folders (and getenv() in bench/, and
  ${ORU_...} in scripts/);
- tools: every add_executable() in tools/<folder>/CMakeLists.txt;
- options: every --word inside a string literal of the tool's folder (the
  argument parsers compare against such literals, and the usage texts name
  each option the same way).

Then the check runs on temporary copies with a planted missing name and
planted broken links, and must fail naming each of them.

Usage: docs_names_test.py SOURCE_ROOT
"""
import os
import re
import shutil
import sys
import tempfile

PROGRAM_FOLDERS = ["platform", "shared", "game", "realm", "patcher", "editor", "tools"]
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".cc")

STRING_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ORU_NAME = re.compile(r'"(ORU_[A-Z0-9_]+)"')
GETENV = re.compile(r'\bgetenv\(\s*"([A-Za-z_][A-Za-z0-9_]*)"')
SCRIPT_VARIABLE = re.compile(r"\$\{(ORU_[A-Z0-9_]+)")
OPTION = re.compile(r"(?<![A-Za-z0-9-])(--[a-z][a-z0-9-]*)")
EXECUTABLE = re.compile(r"add_executable\(\s*([A-Za-z0-9_]+)")
LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def source_files(root, folders, suffixes=SOURCE_SUFFIXES):
    for folder in folders:
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(suffixes):
                    yield os.path.join(dirpath, name)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def environment_names(src):
    """Every environment variable the programs read, with a file that reads it."""
    names = {}
    for path in source_files(src, PROGRAM_FOLDERS):
        text = read(path)
        for pattern in (ORU_NAME, GETENV):
            for name in pattern.findall(text):
                names.setdefault(name, os.path.relpath(path, src))
    for path in source_files(src, ["bench"]):
        for name in GETENV.findall(read(path)):
            names.setdefault(name, os.path.relpath(path, src))
    for path in source_files(src, ["scripts"], suffixes=("",)):
        for name in SCRIPT_VARIABLE.findall(read(path)):
            names.setdefault(name, os.path.relpath(path, src))
    return names


def tools(src):
    """{program: [options]} for every program in tools/."""
    found = {}
    top = os.path.join(src, "tools")
    for folder in sorted(os.listdir(top)) if os.path.isdir(top) else []:
        cmake = os.path.join(top, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        programs = EXECUTABLE.findall(read(cmake))
        if not programs:
            continue  # a library the tools share
        options = set()
        for path in source_files(top, [folder]):
            for literal in STRING_LITERAL.findall(read(path)):
                options.update(OPTION.findall(literal))
        for program in programs:
            found[program] = sorted(options)
    return found


def without_code(text):
    """The text with fenced blocks and inline code spans blanked out."""
    text = re.sub(r"^```.*?^```[^\n]*$", "", text, flags=re.S | re.M)
    return re.sub(r"`[^`\n]*`", "", text)


def anchors(text):
    """The anchors GitHub gives the headings of a Markdown text."""
    seen, result = {}, set()
    fenced = False
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
            continue
        match = None if fenced else HEADING.match(line)
        if not match:
            continue
        title = re.sub(r"<[^>]*>", "", match.group(2))
        title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", title)
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else "%s-%d" % (slug, count))
    return result


def named(word, text, boundary=r"A-Za-z0-9_"):
    return re.search(r"(?<![%s])%s(?![%s])" % (boundary, re.escape(word), boundary), text) is not None


def check(src, docs_root):
    """The faults: one line each, empty when all is well."""
    faults = []
    docs = os.path.join(docs_root, "docs")
    pages = {}
    for name in sorted(os.listdir(docs)) if os.path.isdir(docs) else []:
        if name.endswith(".md"):
            pages[os.path.join(docs, name)] = read(os.path.join(docs, name))
    readme = os.path.join(docs_root, "README.md")
    all_docs = "\n".join(pages.values())

    switches = pages.get(os.path.join(docs, "switches.md"), "")
    table = "\n".join(line for line in switches.split("\n") if line.startswith("|"))
    for name, where in sorted(environment_names(src).items()):
        if not named(name, table):
            faults.append("docs/switches.md: no table row names %s (read in %s)" % (name, where))

    testing_page = pages.get(os.path.join(docs, "testing.md"), "")
    fuzz = os.path.join(src, "fuzz")
    for name in sorted(os.listdir(fuzz)) if os.path.isdir(fuzz) else []:
        target = "fuzz_" + name[:-len(".cpp")] if name.endswith(".cpp") else None
        if target and not named(target, testing_page):
            faults.append("docs/testing.md: the fuzz target %s is not named" % target)

    tools_page = pages.get(os.path.join(docs, "tools.md"), "")
    for program, options in sorted(tools(src).items()):
        if not named(program, tools_page):
            faults.append("docs/tools.md: the tool %s is not named" % program)
        for option in options:
            if not named(option, all_docs, r"A-Za-z0-9_-"):
                faults.append("docs/: the option %s of %s is not named" % (option, program))

    files = dict(pages)
    if os.path.isfile(readme):
        files[readme] = read(readme)
    linked = set()
    for path, text in sorted(files.items()):
        shown = os.path.relpath(path, docs_root)
        for target in LINK.findall(without_code(text)):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # http:, mailto: ...
            file_part, _, anchor = target.partition("#")
            goal = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.isfile(goal):
                faults.append("%s: broken link %s (no file %s)" % (shown, target, os.path.relpath(goal, docs_root)))
                continue
            if path == readme:
                linked.add(goal)
            if anchor and goal.endswith(".md"):
                goal_text = files.get(goal) or read(goal)
                if anchor not in anchors(goal_text):
                    faults.append("%s: broken link %s (no heading #%s in %s)"
                                  % (shown, target, anchor, os.path.relpath(goal, docs_root)))
    for path in sorted(pages):
        if path not in linked:
            faults.append("README.md: no link to %s" % os.path.relpath(path, docs_root))
    return faults


# ---------------------------------------------------------------- self-check

def plant_source(src, tmp):
    """A source tree with one switch, one tool and one option nobody documented."""
    root = os.path.join(tmp, "src")
    os.makedirs(os.path.join(root, "game", "planted"))
    os.makedirs(os.path.join(root, "tools", "plantedtool"))
    os.makedirs(os.path.join(root, "fuzz"))
    with open(os.path.join(root, "fuzz", "plantedreader.cpp"), "w") as f:
        f.write("// a fuzz target nobody documented\n")
    with open(os.path.join(root, "game", "planted", "planted.cpp"), "w") as f:
        f.write('#include <cstdlib>\nint planted_On(void) { return getenv("ORU_DEV_PLANTED_SWITCH") != 0; }\n')
    with open(os.path.join(root, "tools", "plantedtool", "CMakeLists.txt"), "w") as f:
        f.write("add_executable(plantedtool main.cpp)\n")
    with open(os.path.join(root, "tools", "plantedtool", "main.cpp"), "w") as f:
        f.write('int main(int argc, char** argv) { return argc > 1 && argv[1] == std::string("--planted-option"); }\n')
    return root


def copy_docs(docs_root, tmp):
    root = os.path.join(tmp, "docs_copy")
    shutil.copytree(os.path.join(docs_root, "docs"), os.path.join(root, "docs"))
    shutil.copy(os.path.join(docs_root, "README.md"), os.path.join(root, "README.md"))
    return root


def append(path, text):
    with open(path, "a") as f:
        f.write(text)


def remove_readme_link(root, page):
    path = os.path.join(root, "README.md")
    text = read(path)
    with open(path, "w") as f:
        f.write(re.sub(r"\[[^\]]*\]\(docs/%s\)" % re.escape(page), "gone", text))


# name, what to do to a copy (src root, docs root), a line the check must print
SELF_CASES = [
    ("a switch no table names", lambda src, docs: None,
     "no table row names ORU_DEV_PLANTED_SWITCH"),
    ("a tool the tools page does not name", lambda src, docs: None,
     "the tool plantedtool is not named"),
    ("a fuzz target the testing page does not name", lambda src, docs: None,
     "the fuzz target fuzz_plantedreader is not named"),
    ("an option docs/ does not name", lambda src, docs: None,
     "the option --planted-option of plantedtool"),
    ("a link to a page that does not exist",
     lambda src, docs: append(os.path.join(docs, "docs", "tools.md"), "\nSee [nothing](nowhere.md).\n"),
     "docs/tools.md: broken link nowhere.md"),
    ("a link to a heading that does not exist",
     lambda src, docs: append(os.path.join(docs, "README.md"), "\n[x](docs/simrun.md#no-such-heading)\n"),
     "README.md: broken link docs/simrun.md#no-such-heading"),
    ("a link into the README from a page, to a missing heading",
     lambda src, docs: append(os.path.join(docs, "docs", "running.md"), "\n[back](../README.md#not-there)\n"),
     "docs/running.md: broken link ../README.md#not-there"),
    ("a docs page the README does not link",
     lambda src, docs: remove_readme_link(docs, "network.md"),
     "README.md: no link to docs/network.md"),
]


def anchor_cases():
    """Headings as GitHub turns them into anchors."""
    text = ("# Title\n## The game's check for updates\n## realmd, the test realm server\n"
            "## `simrun` options\n## Title\n```\n# not a heading\n```\n")
    want = {"title", "the-games-check-for-updates", "realmd-the-test-realm-server", "simrun-options", "title-1"}
    got = anchors(text)
    return [] if got == want else ["anchors: got %s, want %s" % (sorted(got), sorted(want))]


def self_check(src, docs_root):
    faults = anchor_cases()
    for name, spoil, expected in SELF_CASES:
        with tempfile.TemporaryDirectory() as tmp:
            planted_src = plant_source(src, tmp)
            docs_copy = copy_docs(docs_root, tmp)
            spoil(planted_src, docs_copy)
            lines = check(planted_src, docs_copy)
            if not any(expected in line for line in lines):
                faults.append("self-check: %s: no line saying %r among %s" % (name, expected, lines))
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    faults = check(root, root)
    for line in faults:
        print(line)
    broken_self = self_check(root, root)
    for line in broken_self:
        print(line)
    if faults or broken_self:
        sys.exit(1)
    print("docs name every switch, tool and option; every link resolves")


if __name__ == "__main__":
    main()
