"""The asset check on a run folder with one file removed or cut short names
that file and exits 1; a gap list that holds an asset that exists is a
finding too. Each case runs the check on a copy of the build's run folder
made of links, with the one file changed.

usage: asset_check_test.py CHECK SOURCE_ROOT RUN_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile


def mirror(run, to):
    for base, dirs, files in os.walk(run):
        rel = os.path.relpath(base, run)
        os.makedirs(os.path.join(to, rel), exist_ok=True)
        for name in files:
            os.symlink(os.path.join(base, name), os.path.join(to, rel, name))


def first(run, folder, ending):
    for name in sorted(os.listdir(os.path.join(run, folder))):
        if name.endswith(ending):
            return folder + "/" + name
    raise SystemExit("no %s file in %s/%s" % (ending, run, folder))


def main(check, root, run):
    gaps = os.path.join(root, "data", "asset-gaps.txt")
    model = first(run, "models", ".gr2")
    picture = first(run, "textures/interface", "_32.tga")
    # (what is done, the file, the words the finding must hold)
    cases = [
        ("removed", "audio/Button_Click1.mp3", ['missing sound "audio/**/Button_Click1.mp3" asked by']),
        ("cut", "audio/GameMessage/GameMessage_46.mp3",
         ['broken sound "audio/GameMessage/GameMessage_46.mp3"', "is cut short"]),
        ("cut", "audio/ArrowAttack1.wav", ['broken sound "audio/ArrowAttack1.wav"', "is cut short"]),
        ("cut", picture, ['broken picture "%s"' % picture, "is cut short"]),
        ("cut", model, ['broken model "%s"' % model, "is cut short"]),
        ("removed", "pscripts/aura.prt", ['missing particle "pscripts/aura.prt" asked by']),
        ("listed", "audio/WinMission.mp3", ['listed gap exists now: sound "audio/WinMission.mp3"']),
    ]
    # Every case's copy is laid out and checked at once; then each is judged.
    with tempfile.TemporaryDirectory() as work:
        runs = []
        for n, (what, rel, words) in enumerate(cases):
            copy = os.path.join(work, str(n))
            mirror(run, copy)
            target = os.path.join(copy, rel)
            gap_file = gaps
            if what == "removed":
                os.unlink(target)
            elif what == "cut":
                data = open(os.path.join(run, rel), "rb").read()
                os.unlink(target)
                open(target, "wb").write(data[:len(data) // 2])
            else:
                gap_file = os.path.join(work, "gaps%d.txt" % n)
                shutil.copy(gaps, gap_file)
                with open(gap_file, "a") as f:
                    f.write("sound\taudio/WinMission.mp3\ta test\tit exists\n")
            runs.append(subprocess.Popen([sys.executable, check, "--run", copy, "--gaps", gap_file, root],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
        failures = 0
        for (what, rel, words), proc in zip(cases, runs):
            out, err = proc.communicate()
            lines = out.splitlines()
            named = [l for l in lines if all(w in l for w in words)]
            if proc.returncode != 1 or len(named) != 1 or len(lines) != 1:
                print("FAIL %s %s: exit %d, wanted exactly one line with %s; got:\n%s%s" %
                      (what, rel, proc.returncode, words, out, err))
                failures += 1
            else:
                print("ok %s %s: %s" % (what, rel, named[0]))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
