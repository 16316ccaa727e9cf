#!/usr/bin/env python3
"""The test command's time keeping and the batches of test files.

- scripts/run-time names a step that grew by over half (and a minute) since
  its figure, and no other, in a table of cases over a planted docs page;
- every step scripts/test times has a row in docs/testing.md, so that none is
  forgotten (a step not yet measured on two cores says so in its row);
- scripts/unity-groups never batches two files that declare a file-scope name
  in common (a function, a constant, a fixture, an enumerator, a macro) or
  that open different namespaces, nor a file beside one whose header declares
  a global name equal to one of its own, and keeps a batch within its size;
- scripts/display-tests names the tests that reach an X display (directly,
  through their fixture, a helper of their file or a header's), and the files
  made only of them, and no other.

Usage: ci_time_test.py SOURCE_ROOT
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = sys.argv[1]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


PAGE = """# Testing

## Time of a run

| step | two cores | measured at |
|---|---|---|
| build of build/normal | 20m00s | abc |
| fuzzing | 2m30s | abc |
| setup | 0m10s | abc |

## Next
| tests of build/normal | 1m00s | not a figure: another section |
"""

GROWTH_CASES = [
    # steps, the names the last line must hold, those it must not
    (["build of build/normal=1800"], [], ["build of build/normal"]),
    (["build of build/normal=1801"], ["build of build/normal took 30m01s against 20m00s"], []),
    (["fuzzing=225"], [], ["fuzzing"]),  # half again, not over it
    (["setup=69"], [], ["setup"]),  # over half, but under a minute more
    (["setup=200"], ["setup took 3m20s against 0m10s"], []),
    (["tests of build/normal=9000"], [], ["tests of build/normal"]),  # no figure
    (["fuzzing=600", "build of build/normal=100"], ["fuzzing took 10m00s"], ["build of build/normal"]),
]


def run_time_cases():
    with tempfile.TemporaryDirectory() as folder:
        page = os.path.join(folder, "testing.md")
        with open(page, "w") as f:
            f.write(PAGE)
        for steps, wanted, unwanted in GROWTH_CASES:
            out = subprocess.run([os.path.join(ROOT, "scripts/run-time"), page, "60", "3725"] + steps,
                                 capture_output=True, text=True, check=True).stdout
            check(out.startswith("== whole run done in 62m05s, against an aim of 60m on two cores"),
                  "%s: the line starts as documented: %r" % (steps, out))
            for name in wanted:
                check(name in out, "%s: names %r: %r" % (steps, name, out))
            for name in unwanted:
                check(name not in out, "%s: does not name %r: %r" % (steps, name, out))
            check(("grown by over half" in out) == bool(wanted), "%s: says grown only when a step grew" % steps)


def every_step_has_a_figure():
    script = open(os.path.join(ROOT, "scripts/test")).read()
    steps = set(re.findall(r'^\s*(?:elapsed|build) "([^"$]+)"', script, re.M))
    steps |= {"configure of " + d for d in re.findall(r"^\s*configure (build/\w+)", script, re.M)}
    steps |= {"tests of " + d for d in re.findall(r"^\s*run_ctest (build/\w+)", script, re.M)}
    check(len(steps) >= 10, "found the steps of scripts/test: %s" % sorted(steps))
    page = open(os.path.join(ROOT, "docs/testing.md")).read()
    table = page.split("## Time of a run", 1)[-1].split("\n## ", 1)[0]
    for step in sorted(steps):
        check(re.search(r"^\|\s*%s\s*\|" % re.escape(step), table, re.M) is not None,
              "docs/testing.md has a row for the step %r" % step)


FILES = {
    "a_test.cpp": "namespace {\nconstexpr int kSide = 4;\nint Helper(int x) { return x; }\n}  // namespace\n",
    "b_test.cpp": "namespace {\nconstexpr int kSide = 8;\n}  // namespace\n",
    "c_test.cpp": "namespace {\nenum { kName = 1, kOther = 2 };\n}\n",
    "d_test.cpp": "namespace {\nenum {\n    kWidth,\n    kName = 3,\n};\n}\n",
    "e_test.cpp": "using namespace tabletest;\nTEST(E, One) {}\n",
    "f_test.cpp": "using namespace filetest;\nTEST(F, One) {}\n",
    "g_test.cpp": "#define RECORD(x) x\nclass GFixture : public ::testing::Test {};\n",
    "h_test.cpp": "#define RECORD(x) (x)\n",
    "i_test.cpp": "namespace {\nstruct Fixture {};\n}\n",
    "j_test.cpp": "namespace {\nclass Fixture : public ::testing::Test {};\n}\n",
    "k_test.cpp": "static std::vector<std::string> seen;\n",
    "l_test.cpp": "namespace {\nstruct Seen {\n    int a;\n};\nSeen seen;\n}\n",
    # A header's global struct meets a batch-mate's function of its name;
    # its names inside a named namespace meet nothing.
    "m_header.h": "struct Material {\n    int id;\n};\nnamespace helpers {\nint Lines();\n}  // namespace helpers\n",
    "m_test.cpp": '#include "m_header.h"\nTEST(M, One) {}\n',
    "n_test.cpp": "namespace {\nint Material(int x) { return x; }\n}\n",
}
APART = [("a_test.cpp", "b_test.cpp"), ("c_test.cpp", "d_test.cpp"), ("e_test.cpp", "f_test.cpp"),
         ("g_test.cpp", "h_test.cpp"), ("i_test.cpp", "j_test.cpp"), ("k_test.cpp", "l_test.cpp"),
         ("m_test.cpp", "n_test.cpp")]


def unity_groups_cases():
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, text in FILES.items():
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "w") as f:
                f.write(text)
        sources = [p for p in paths if p.endswith(".cpp")]
        for size in (2, 3, 8):
            out = subprocess.run([os.path.join(ROOT, "scripts/unity-groups"), str(size)] + sources,
                                 capture_output=True, text=True, check=True).stdout
            group = {os.path.basename(p): int(g) for g, p in (line.split(" ", 1) for line in out.splitlines())}
            check(sorted(group) == sorted(n for n in FILES if n.endswith(".cpp")),
                  "size %d: every file has a batch" % size)
            for one, other in APART:
                check(group[one] != group[other], "size %d: %s and %s are apart" % (size, one, other))
            counts = [list(group.values()).count(g) for g in set(group.values())]
            check(max(counts) <= size, "size %d: no batch is larger: %s" % (size, counts))
            check(size < 8 or len(counts) < len(group) - 2, "size 8: files do share batches: %s" % group)


DISPLAY_FILES = {
    "support_x.h": "namespace testsupport {\ninline bool EnsureDisplay() { return true; }\n}  // namespace testsupport\n",
    "fixture_x.h": '#include "support_x.h"\nclass ShownWindow : public ::testing::Test {\n'
                   "    void SetUp() override { ASSERT_TRUE(testsupport::EnsureDisplay()); }\n};\n",
    "headless.h": "class NullDevice : public ::testing::Test {\n    void SetUp() override {}\n};\n",
    # A file of display tests only; the other mixes them with headless ones.
    "shown_test.cpp": '#include "fixture_x.h"\nTEST_F(ShownWindow, Draws) {\n    Draw();\n}\n'
                      'TEST(Direct, Asks) {\n    ASSERT_TRUE(testsupport::EnsureDisplay());\n}\n',
    "mixed_test.cpp": '#include "support_x.h"\n#include "headless.h"\n'
                      "bool StartOnScreen() {\n    return testsupport::EnsureDisplay();\n}\n"
                      "TEST_F(NullDevice, ReadsBytes) {\n    Read();\n}\n"
                      "TEST(Mixed, ThroughAHelper) {\n    ASSERT_TRUE(StartOnScreen());\n}\n"
                      "TEST(Mixed, Headless) {\n    Parse();\n}\n",
    "none_test.cpp": '#include "headless.h"\nTEST_F(NullDevice, Counts) {}\n',
}


def display_tests_cases():
    with tempfile.TemporaryDirectory() as folder:
        for name, text in DISPLAY_FILES.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        sources = sorted(os.path.join(folder, n) for n in DISPLAY_FILES if n.endswith(".cpp"))
        out = subprocess.run([os.path.join(ROOT, "scripts/display-tests"), folder] + sources,
                             capture_output=True, text=True, check=True).stdout.splitlines()
        tests = sorted(line[5:] for line in out if line.startswith("test "))
        files = sorted(os.path.basename(line[5:]) for line in out if line.startswith("file "))
        check(tests == ["Direct.Asks", "Mixed.ThroughAHelper", "ShownWindow.Draws"],
              "display-tests names the display tests: %s" % tests)
        check(files == ["shown_test.cpp"], "display-tests names the files of display tests only: %s" % files)


run_time_cases()
every_step_has_a_figure()
unity_groups_cases()
display_tests_cases()
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
