#!/usr/bin/env python3
"""The layer check: a small tree that keeps the rules passes; each wrong
include, added to it alone, fails the check with a line naming the file
(among them a play file including a renderer header).
Tiny folder libraries, laid out as a build lays them out, show the calls
refused: the core calling the renderer, the missions' folder calling the
interface or the renderer directly; a call through its import table passes.

The check runs in this process, once a case: started through a launcher
such as pyenv's shim, each start of a Python program costs about a second.

Inside a folder, modules including each other in a cycle are refused in the
small folders (core, data) and printed as left to undo in the simulation.

Usage: check_layers_test.py CHECK_LAYERS CXX AR
"""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile

GOOD_TREE = {
    "shared/core/str.h": "#pragma once\n",
    "shared/core/str.cpp": '#include "shared/core/str.h"\n',
    "shared/core/file.h": "#pragma once\n",
    "shared/core/file.cpp": '#include "shared/core/file.h"\n#include "shared/core/str.h"\n',
    "game/ui/c3.h": "#pragma once\nstruct DCB;\n",
    "game/ui/c3.cpp": '#include "game/ui/c3.h"\n#include "game/play/imports.h"\n',
    "game/sim/dcb.h": "#pragma once\n",
    "game/sim/dcb.cpp": '#include "game/sim/dcb.h"\n#include "shared/core/str.h"\n',
    "game/play/imports.h": "#pragma once\nstruct PlayImports { void (*refreshHUD)(void); };\n",
    "game/play/player.h": "#pragma once\n",
    "game/play/player.cpp": '#include "game/play/player.h"\n#include "game/play/imports.h"\n#include "game/sim/dcb.h"\n',
    "game/net/p2p.h": "#pragma once\n",
    "game/net/p2p.cpp": '#include "game/net/p2p.h"\n#include "game/play/player.h"\n',
    "realm/client.cpp": '#include "shared/core/str.h"\n',
}
# file, line added to it (or a file of its own), what the fault line must say
INCLUDE_CASES = [
    ("game/play/player.cpp", '#include "game/ui/c3.h"', "a call up goes through game/play/imports.h"),
    ("game/net/p2p.cpp", '#include "game/ui/c3.h"', 'game/net (layer 7) includes "game/ui/c3.h"'),
    ("game/sim/dcb.cpp", '#include "game/ui/c3.h"', 'the simulation includes "game/ui/c3.h"'),
    ("game/sim/dcb.cpp", '#include "shared/sound/sound.h"', 'the simulation includes "shared/sound/sound.h"'),
    ("shared/core/file.cpp", '#include "game/sim/dcb.h"', 'shared/core (layer 2) includes "game/sim/dcb.h"'),
    ("game/frontend/services.h", "#pragma once", "game/frontend/services.h: a services.h"),
    ("game/net/p2p.cpp", '#include "../play/player.h"', "by a relative path"),
    ("game/sim/dcb.cpp", '#include "dcb.h"', "not written from the source root"),
    ("realm/client.cpp", '#include "game/sim/dcb.h"', "it uses layers 1-2 only"),
    ("game/play/player.h", '#include "game/net/p2p.h"', "include cycle across folders: game/net/p2p game/play/player"),
    ("game/play/player.cpp", '#include "shared/render/d3d.h"',
     'game/play/player.cpp:4: game/play includes "shared/render/d3d.h"; play draws nothing'),
]
# Includes inside one folder: files added to the good tree (or lines added to
# its files), the check's status, and a line its output must hold.
MODULE_CYCLE_CASES = [
    # Two core modules including each other: the loop is named by its includes.
    ({"shared/core/str.cpp": '#include "shared/core/file.h"'}, 1,
     'include cycle in shared/core (2 modules: file str): shared/core/file.cpp:2 includes "shared/core/str.h"; '
     'shared/core/str.cpp:2 includes "shared/core/file.h"'),
    # A header of one module including another's closes the loop as well.
    ({"shared/core/str.h": '#include "shared/core/file.h"'}, 1, "include cycle in shared/core (2 modules: file str)"),
    # An internal header hides no cycle: its includes count for whoever includes it.
    ({"shared/core/coreint.h": '#pragma once\n#include "shared/core/file.h"\n',
      "shared/core/str.cpp": '#include "shared/core/coreint.h"'}, 1,
     'shared/core/str.cpp:2 includes "shared/core/coreint.h", which includes "shared/core/file.h"'),
    # A module's own internal header leads back to the module itself: no cycle.
    ({"shared/core/fileint.h": '#pragma once\n#include "shared/core/file.h"\n',
      "shared/core/file.h": '#include "shared/core/fileint.h"'}, 0, None),
    # A name ending in "int" with a .cpp of its own is a module like any other.
    ({"shared/core/print.h": '#pragma once\n#include "shared/core/file.h"\n', "shared/core/print.cpp": "",
      "shared/core/file.cpp": '#include "shared/core/print.h"'}, 1,
     "include cycle in shared/core (2 modules: file print)"),
    # Three modules in a loop in the data folder, refused too.
    ({"shared/data/a.h": '#include "shared/data/b.h"', "shared/data/b.h": '#include "shared/data/c.h"',
      "shared/data/c.cpp": '#include "shared/data/a.h"'}, 1, "include cycle in shared/data (3 modules: a b c)"),
    # In the simulation a cycle is printed as one left, and fails nothing.
    ({"game/sim/unit.h": "#pragma once\n", "game/sim/unit.cpp": '#include "game/sim/dcb.h"',
      "game/sim/dcb.h": '#include "game/sim/unit.h"'}, 0, "cycle left in game/sim (2 modules): dcb unit"),
]

# The sources keep the include rules: a call up written down by hand, which
# only the libraries show, is refused; one through an import table is no
# symbol of the higher folder and passes.
CALL_SOURCES = {
    "shared/core/matrix.h": "#pragma once\nvoid matrix_Identity(float* m);\n",
    "shared/core/matrix.cpp": '#include "shared/core/matrix.h"\nvoid matrix_Identity(float* m) { m[0] = 1; }\n',
    "shared/core/profile.cpp": "void primitive_Flush(void);\nvoid profile_Draw() { primitive_Flush(); }\n",
    "shared/render/primitive.cpp": '#include "shared/core/matrix.h"\n'
                                   "void primitive_Flush(void) { float m[16]; matrix_Identity(m); }\n",
    "game/ui/c3.cpp": "void c3_RefreshHUD(int window) {}\n",
    "game/play/imports.h": "#pragma once\nstruct PlayImports { void (*refreshHUD)(int window); };\n"
                           "extern PlayImports playImports;\n",
    "game/play/mission.cpp": '#include "game/play/imports.h"\nPlayImports playImports;\n'
                             "void mission_Start() { playImports.refreshHUD(2); }\n",
    "game/play/server.cpp": "void c3_RefreshHUD(int window);\nvoid server_Assign() { c3_RefreshHUD(2); }\n",
    "game/play/gameloop.cpp": "void primitive_Flush(void);\nvoid gameloop_Frame() { primitive_Flush(); }\n",
}
# The libraries the cases build, by module; the rest of the build's libraries are empty.
FIXED_LIBRARIES = {"shared/liboru_render.a": ["shared/render/primitive"], "game/liboru_ui.a": ["game/ui/c3"]}
# core modules, play modules, the one fault (None: the libraries pass)
CALL_CASES = [
    (["matrix"], ["mission"], None),
    (["matrix", "profile"], ["mission"],
     "shared/liboru_core.a(profile.cpp.o): shared/core calls primitive_Flush() of shared/render (layer 4)"),
    (["matrix"], ["mission", "server"],
     "game/liboru_play.a(server.cpp.o): game/play calls c3_RefreshHUD(int) of game/ui (layer 8); "
     "a call up goes through game/play/imports.h"),
    # Play draws nothing: a call of the renderer, which sits below it, is refused too.
    (["matrix"], ["mission", "gameloop"],
     "game/liboru_play.a(gameloop.cpp.o): game/play calls primitive_Flush() of shared/render; play draws nothing"),
]

# Test programs and the libraries their link lines name.
TEST_LINK_CASES = [
    ("tests/test_core", "shared/liboru_core.a platform/libplatform_win32.a", None),
    ("tests/test_play", "game/liboru_play.a game/liboru_sim.a shared/liboru_core.a", None),
    ("tests/test_core", "shared/liboru_core.a game/liboru_play.a",
     "tests/test_core: the tests of shared/core link the library of game/play"),
    ("tests/test_patcher", "patcher/liboru_patcher.a shared/liboru_data.a",
     "tests/test_patcher: the tests of patcher link the library of shared/data"),
    # The front end's tests may link the other folders of their layer, never the program.
    ("tests/test_frontend", "game/liboru_frontend.a game/liboru_online.a game/liboru_ui.a game/liboru_play.a", None),
    ("tests/test_ui", "game/liboru_ui.a game/liboru_program.a",
     "tests/test_ui: the tests of game/ui link the library of game/program"),
]


def load(path):
    loader = importlib.machinery.SourceFileLoader("check_layers", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a") as f:
            f.write(text)


def main():
    check_layers, cxx, ar = sys.argv[1:4]
    check = load(check_layers)

    def run(*args):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check.main(list(args))
        return status, out.getvalue()

    failures = []
    with tempfile.TemporaryDirectory() as work:
        # The fixture's modules compile while the include cases run.
        src, objects = os.path.join(work, "calls"), os.path.join(work, "objects")
        write(src, CALL_SOURCES)
        compiles = []
        for path in CALL_SOURCES:
            if path.endswith(".cpp"):
                out = os.path.join(objects, path + ".o")
                os.makedirs(os.path.dirname(out), exist_ok=True)
                compiles.append(subprocess.Popen([cxx, "-std=c++20", "-I", src, "-c", os.path.join(src, path),
                                                  "-o", out]))

        write(os.path.join(work, "good"), GOOD_TREE)
        status, out = run(os.path.join(work, "good"))
        if status != 0:
            failures.append(f"the good tree fails: {out}")
        for i, (file, line, expected) in enumerate(INCLUDE_CASES):
            tree = os.path.join(work, f"include{i}")
            write(tree, GOOD_TREE)
            write(tree, {file: line + "\n"})
            status, out = run(tree)
            if status != 1 or expected not in out:
                failures.append(f"{file} with '{line}': status {status}, expected a fault saying '{expected}'; "
                                f"got:\n{out}")

        for i, (files, expected_status, expected) in enumerate(MODULE_CYCLE_CASES):
            tree = os.path.join(work, f"modules{i}")
            write(tree, GOOD_TREE)
            write(tree, {path: text + "\n" for path, text in files.items()})
            status, out = run(tree)
            if status != expected_status or (expected is not None and expected not in out) or (
                    expected is None and out):
                failures.append(f"{' '.join(files)} added: status {status}, expected {expected_status} "
                                f"and '{expected}'; got:\n{out}")
        # A draw module that has not left play yet keeps its renderer includes.
        for module in check.PLAY_DRAWS_FOR_NOW[:1]:
            tree = os.path.join(work, "drawing")
            write(tree, GOOD_TREE)
            write(tree, {module + ".cpp": '#include "shared/render/d3d.h"\n'})
            status, out = run(tree)
            if status != 0 or out:
                failures.append(f"{module}.cpp including the renderer: status {status}, expected to pass; got:\n{out}")

        if any(c.wait() != 0 for c in compiles):
            sys.exit("a module of the fixture does not compile")
        # Without its libraries the build folder fails the check, naming each.
        status, out = run("--libs", os.path.join(work, "empty"), src)
        missing = [line.split()[2] for line in out.splitlines() if line.endswith(": build it first")]
        if status != 1 or "shared/liboru_core.a" not in missing or "game/liboru_play.a" not in missing:
            failures.append(f"an empty build folder: status {status}, expected each library named missing; got:\n{out}")
        # Each set of modules is archived once (side by side) and copied where a case wants it.
        cases = []
        for core, sim, expected in CALL_CASES:
            members = dict(FIXED_LIBRARIES)
            members["shared/liboru_core.a"] = ["shared/core/" + m for m in core]
            members["game/liboru_play.a"] = ["game/play/" + m for m in sim]
            cases.append((core, sim, expected, members))
        archives = {tuple(m) for _, _, _, members in cases for m in members.values()}
        archives = {modules: os.path.join(work, f"archive{n}.a") for n, modules in enumerate(sorted(archives))}
        packs = [subprocess.Popen([ar, "qc", path] + [m + ".cpp.o" for m in modules], cwd=objects)
                 for modules, path in archives.items()]
        if any(p.wait() != 0 for p in packs):
            sys.exit("the fixture's modules cannot be archived")
        for i, (core, sim, expected, members) in enumerate(cases):
            build = os.path.join(work, f"build{i}")
            for lib in missing:
                os.makedirs(os.path.dirname(os.path.join(build, lib)), exist_ok=True)
                if lib in members:
                    shutil.copyfile(archives[tuple(members[lib])], os.path.join(build, lib))
                else:
                    with open(os.path.join(build, lib), "w") as f:
                        f.write("!<arch>\n")
            status, out = run("--libs", build, src)
            what = f"core {' '.join(core)}, play {' '.join(sim)}"
            if expected is None and (status != 0 or out):
                failures.append(f"{what}: expected to pass; status {status}:\n{out}")
            elif expected is not None and (status != 1 or expected not in out
                                           or not out.endswith("check-layers: 1 fault(s)\n")):
                failures.append(f"{what}: status {status}, expected the one fault '{expected}'; got:\n{out}")
        # A test program linking a higher folder's library is refused; one
        # linking its own and lower folders' libraries passes.
        good = os.path.join(work, f"build{[c[2] for c in cases].index(None)}")
        for program, libraries, expected in TEST_LINK_CASES:
            with open(os.path.join(good, "build.ninja"), "w") as f:
                f.write(f"build {program}: CXX_EXECUTABLE_LINKER__x tests/a.o\n"
                        f"  LINK_LIBRARIES = {libraries} -lz\n  TARGET_FILE = {program}\n")
            status, out = run("--libs", good, src)
            if expected is None and (status != 0 or out):
                failures.append(f"{program} linking {libraries}: expected to pass; status {status}:\n{out}")
            elif expected is not None and (status != 1 or expected not in out):
                failures.append(f"{program} linking {libraries}: status {status}, expected '{expected}'; got:\n{out}")

    for failure in failures:
        print(failure)
    if failures:
        return 1
    print("check-layers: the wrong includes and calls are refused, the good tree and libraries pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
