#!/usr/bin/env python3
"""The demo's command line: --help, the picture's path (checked before the story runs, no folder
made, a write failure with an exit code of its own), the seed's sources, the exit codes of a story
whose later stages are not told and of a standard output that takes nothing, and error messages
that show the user's own text with its control characters escaped.

Usage: test_demo_options.py <TandemoraDemo executable>
"""
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

STORY_HEADER = "Tandemora demo, seed "


ESC = "\x1b"
# The story cut short: its first stages are told, its last ones are not.
SHORT_STORY = {"TANDEMORA_DEMO_SECONDS": "20"}


def run(demo, args, env_extra=None, cwd=None, stdout_to=None):
    """Exit code, stdout and stderr of one run; stdout_to names a file that takes its standard output instead."""
    env = dict(os.environ)
    for key in ("TANDEMORA_SEED", "TANDEMORA_DEMO_SECONDS"):
        env.pop(key, None)
    env.update(env_extra or {})
    if stdout_to is None:
        done = subprocess.run([demo] + args, env=env, cwd=cwd, capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout, done.stderr
    with open(stdout_to, "w") as out:
        done = subprocess.run([demo] + args, env=env, cwd=cwd, stdout=out, stderr=subprocess.PIPE, text=True, timeout=120)
    return done.returncode, "", done.stderr


def case(what, args, code, out="", err="", story=False, env=None, stdout_to=None):
    """A row: the run (arguments, environment, where stdout goes) and what it must give: its exit
    code, texts in stdout and stderr, and whether the story ran (None: not seen, stdout went elsewhere)."""
    return {"what": what, "args": args, "env": env, "stdout_to": stdout_to, "code": code,
            "out": out if isinstance(out, list) else [out], "err": err, "story": story}


def main():
    demo = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        missing = os.path.join(scratch, "no", "such", "dir")
        cases = [
            case("--help prints the usage", ["--help"], 0, "Usage: TandemoraDemo"),
            case("--help wins over a bad seed in the environment", ["--help"], 0, "--svg=FILE", env={"TANDEMORA_SEED": "abc"}),
            case("an unknown argument", ["--sed=4"], 2, err="Unknown argument: --sed=4"),
            case("an unknown argument with a line break and an escape", ["--sed=4\n" + ESC + "[31m"], 2,
                 err="Unknown argument: --sed=4\\n\\x1B[31m\n"),
            case("a seed that is not a number", ["--seed=abc"], 2, err="decimal number"),
            case("a picture in a folder that does not exist", ["--svg=" + os.path.join(missing, "t.svg")], 3, err="does not exist"),
            case("a picture in a folder with an escape in its name", ["--svg=" + os.path.join(missing + ESC + "]0;x", "t.svg")], 3,
                 err="dir\\x1B]0;x"),
            case("a picture whose path is a folder", ["--svg=" + scratch], 3, err="is a folder"),
            case("a picture that cannot be written to the end", ["--svg=/dev/full"], 3, STORY_HEADER + "1:", "Could not write the picture", True),
            case("--seed= wins over a bad TANDEMORA_SEED", ["--seed=5"], 0, STORY_HEADER + "5:", story=True, env={"TANDEMORA_SEED": "abc"}),
            case("--seed= wins over a good TANDEMORA_SEED", ["--seed=5"], 0, STORY_HEADER + "5:", story=True, env={"TANDEMORA_SEED": "7"}),
            case("TANDEMORA_SEED without --seed=", [], 0, STORY_HEADER + "7:", story=True, env={"TANDEMORA_SEED": "7"}),
            case("the whole story, of seed 1 without a seed given: its grace period ends without the crashed host and the quitter",
                 [], 0, [STORY_HEADER + "1:", "Grace period over; 2 players did not return"], story=True),
            case("a bad TANDEMORA_SEED without --seed=", [], 2, err="TANDEMORA_SEED must be", env={"TANDEMORA_SEED": "abc"}),
            case("a bad TANDEMORA_SEED with an escape", [], 2, err='(it is "1\\x1B[2J")', env={"TANDEMORA_SEED": "1" + ESC + "[2J"}),
            case("a story whose last stages are not told", [], 1, [STORY_HEADER + "1:", "  1. Two players log in", "not told"], story=True, env=SHORT_STORY),
            case("a bad TANDEMORA_DEMO_SECONDS", [], 2, err="TANDEMORA_DEMO_SECONDS must be", env={"TANDEMORA_DEMO_SECONDS": "20s"}),
            case("the story to a standard output that takes nothing", [], 4, err="Could not write to the standard output", story=None,
                 env=SHORT_STORY, stdout_to="/dev/full"),
            case("--help to a standard output that takes nothing", ["--help"], 4, err="Could not write to the standard output", story=None,
                 stdout_to="/dev/full"),
        ]
        # The runs are independent processes: side by side, the six that tell the whole story
        # take the time of one.
        with ThreadPoolExecutor(max_workers=len(cases) + 1) as pool:
            relative = pool.submit(run, demo, ["--seed=3", "--svg=t.svg"], None, scratch)
            results = list(pool.map(lambda row: run(demo, row["args"], row["env"], stdout_to=row["stdout_to"]), cases))
        for row, (rc, out, err) in zip(cases, results):
            wrong = []
            if rc != row["code"]:
                wrong.append("exit code %d, not %d" % (rc, row["code"]))
            for text in row["out"]:
                if text not in out:
                    wrong.append("stdout lacks %r" % text)
            if row["err"] not in err:
                wrong.append("stderr lacks %r (it is %r)" % (row["err"], err[-300:]))
            if ESC in err or ESC in out:
                wrong.append("an escape character reached the terminal")
            if row["story"] is not None and (STORY_HEADER in out) != row["story"]:
                wrong.append("the story ran" if not row["story"] else "the story did not run")
            if wrong:
                failures.append("%s: %s" % (row["what"], "; ".join(wrong)))
        if os.path.exists(os.path.join(scratch, "no")):
            failures.append("a folder was made for the picture")

        # A picture to a relative name lands where the demo was started.
        rc, out, err = relative.result()
        picture = os.path.join(scratch, "t.svg")
        if rc != 0 or not os.path.isfile(picture) or not open(picture, encoding="utf-8").read().startswith("<?xml"):
            failures.append("--svg=t.svg: exit code %d, picture %s" % (rc, "written" if os.path.isfile(picture) else "missing"))

    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("The demo's options behave as its usage says.")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
