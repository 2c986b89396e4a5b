#!/usr/bin/env python3
"""The demo's command line: --help, the picture's path (checked before the story runs, no folder
made, a write failure with an exit code of its own) and the seed's sources.

Usage: test_demo_options.py <TandemoraDemo executable>
"""
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

STORY_HEADER = "Tandemora demo, seed "


def run(demo, args, env_seed=None, cwd=None):
    env = dict(os.environ)
    env.pop("TANDEMORA_SEED", None)
    if env_seed is not None:
        env["TANDEMORA_SEED"] = env_seed
    done = subprocess.run([demo] + args, env=env, cwd=cwd, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def main():
    demo = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        missing = os.path.join(scratch, "no", "such", "dir")
        # (what, arguments, TANDEMORA_SEED, exit code, text in stdout, text in stderr, the story ran)
        cases = [
            ("--help prints the usage", ["--help"], None, 0, "Usage: TandemoraDemo", "", False),
            ("--help wins over a bad seed in the environment", ["--help"], "abc", 0, "--svg=FILE", "", False),
            ("an unknown argument", ["--sed=4"], None, 2, "", "Unknown argument: --sed=4", False),
            ("a seed that is not a number", ["--seed=abc"], None, 2, "", "decimal number", False),
            ("a picture in a folder that does not exist", ["--svg=" + os.path.join(missing, "t.svg")], None, 3, "", "does not exist", False),
            ("a picture whose path is a folder", ["--svg=" + scratch], None, 3, "", "is a folder", False),
            ("a picture that cannot be written to the end", ["--svg=/dev/full"], None, 3, STORY_HEADER + "1:", "Could not write the picture", True),
            ("--seed= wins over a bad TANDEMORA_SEED", ["--seed=5"], "abc", 0, STORY_HEADER + "5:", "", True),
            ("--seed= wins over a good TANDEMORA_SEED", ["--seed=5"], "7", 0, STORY_HEADER + "5:", "", True),
            ("TANDEMORA_SEED without --seed=", [], "7", 0, STORY_HEADER + "7:", "", True),
            ("a bad TANDEMORA_SEED without --seed=", [], "abc", 2, "", "TANDEMORA_SEED must be", False),
        ]
        # The runs are independent processes: side by side, the five that tell the whole story
        # take the time of one.
        with ThreadPoolExecutor(max_workers=len(cases) + 1) as pool:
            relative = pool.submit(run, demo, ["--seed=3", "--svg=t.svg"], None, scratch)
            results = list(pool.map(lambda case: run(demo, case[1], case[2]), cases))
        for (what, args, env_seed, code, out_text, err_text, story), (rc, out, err) in zip(cases, results):
            wrong = []
            if rc != code:
                wrong.append("exit code %d, not %d" % (rc, code))
            if out_text not in out:
                wrong.append("stdout lacks %r" % out_text)
            if err_text not in err:
                wrong.append("stderr lacks %r (it is %r)" % (err_text, err[-300:]))
            if (STORY_HEADER in out) != story:
                wrong.append("the story ran" if not story else "the story did not run")
            if wrong:
                failures.append("%s: %s" % (what, "; ".join(wrong)))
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
