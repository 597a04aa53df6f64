#!/usr/bin/env python3
"""Runs the first command block of a README section (the quick start unless named) against the
built tool, in a scratch folder: every command must succeed and no note may say a point falls off
the frame, so a newcomer following it word for word gets whole pictures. A bare `spanlet-host` is
the built one; a comment after two spaces is dropped. Usage: readme_quick_start.py README BIN_DIR
[SECTION]"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

readme, bin_dir = sys.argv[1], os.path.abspath(sys.argv[2])
title = sys.argv[3] if len(sys.argv) > 3 else "Quick start"
text = open(readme, encoding="utf-8").read()
section = text.split("## " + title + "\n", 1)[1].split("\n## ", 1)[0]
block = re.search(r"```\n(.*?)```", section, re.S).group(1)
lines = [l for l in block.splitlines() if l.strip() and not l.startswith("B=")]
if not lines:
    sys.exit(f"readme_quick_start: no commands in {title}")
with tempfile.TemporaryDirectory() as work:
    for line in lines:
        words = [w.replace("$B", bin_dir) for w in shlex.split(re.sub(r"\s{2,}#.*$", "", line))]
        if words[0] == "spanlet-host":
            words[0] = os.path.join(bin_dir, "spanlet-host")
        done = subprocess.run(words, cwd=work, capture_output=True, text=True)
        said = done.stdout + done.stderr
        if done.returncode != 0:
            sys.exit(f"readme_quick_start: `{line}` failed ({done.returncode}):\n{said}")
        if "outside the" in said:
            sys.exit(f"readme_quick_start: `{line}` draws off the frame:\n{said}")
    pictures = sorted(f for f in os.listdir(work) if f.endswith(".png"))
    print(title, "ran; pictures:", ", ".join(pictures) or "none in the folder itself")
