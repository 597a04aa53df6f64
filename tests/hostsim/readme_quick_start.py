#!/usr/bin/env python3
"""Runs the README's quick start against the built tool, in a scratch folder: every command must
succeed and no note may say a point falls off the frame, so the newcomer's first pictures are
whole. Usage: readme_quick_start.py README BIN_DIR"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

readme, bin_dir = sys.argv[1], os.path.abspath(sys.argv[2])
text = open(readme, encoding="utf-8").read()
section = text.split("## Quick start", 1)[1].split("\n## ", 1)[0]
block = re.search(r"```\n(.*?)```", section, re.S).group(1)
lines = [l for l in block.splitlines() if l.strip() and not l.startswith("B=")]
if not lines:
    sys.exit("readme_quick_start: no commands in the quick start")
with tempfile.TemporaryDirectory() as work:
    for line in lines:
        words = [w.replace("$B", bin_dir) for w in shlex.split(line)]
        done = subprocess.run(words, cwd=work, capture_output=True, text=True)
        said = done.stdout + done.stderr
        if done.returncode != 0:
            sys.exit(f"readme_quick_start: `{line}` failed ({done.returncode}):\n{said}")
        if "outside the" in said:
            sys.exit(f"readme_quick_start: `{line}` draws off the frame:\n{said}")
    pictures = sorted(f for f in os.listdir(work) if f.endswith(".png"))
    print("quick start ran; pictures:", ", ".join(pictures))
