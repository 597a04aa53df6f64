#!/usr/bin/env python3
"""Checks Kdenlive's description of the frei0r filter against what the tool shows of the controls.

Every control that holds a value and that MLT can set (all but the points) must be a parameter
named by its path, its default the MLT value (frei0r's 0 to 1). Kdenlive shows an MLT value v as
v * factor (it takes no offset), so a slider of valid range 0..hi must show its own units (min 0,
max hi, factor hi: the default shown is the control's), and one whose range starts below 0 shows
v (min 0, max 1, factor 1: the default is (d - lo) / (hi - lo)); a popup of n choices lists the
values k / (n - 1) and its choices' names; checkboxes and colours carry their defaults. The
installed file must also be what the built tool prints now.

Usage: check_kdenlive_effect.py BIN_DIR EFFECT_XML
"""
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def tool(bin_dir, *args):
    done = subprocess.run([os.path.join(bin_dir, "spanlet-host"), *args], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"spanlet-host {' '.join(args)} failed:\n{done.stderr}")
    return done.stdout


def number(text):
    return float(text)


def expected_params(bin_dir):
    info = {c["path"]: c for c in json.loads(tool(bin_dir, "info", "--json"))["controls"]}
    with tempfile.TemporaryDirectory() as work:
        project = os.path.join(work, "p.json")
        tool(bin_dir, "new", project)
        shown = json.loads(tool(bin_dir, "show", project, "--json"))["controls"]
    wanted = {}
    for c in shown:
        kind = c["type"]
        if kind in ("button", "group_start", "group_end", "point"):
            continue
        i = info[c["path"]]
        if kind == "float":
            lo, hi = c["valid_min"], c["valid_max"]
            factor = hi if lo == 0 else 1.0
            wanted[c["path"]] = {"type": "constant", "min": 0.0, "max": factor, "factor": factor,
                                 "default": (c["value"] - lo) / (hi - lo)}
        elif kind == "popup":
            names = i["choices"].split("|")
            n = len(names)
            values = [k / (n - 1) if n > 1 else 0.0 for k in range(n)]
            wanted[c["path"]] = {"type": "list", "paramlist": values, "paramlistdisplay": names,
                                 "default": values[c["value"] - 1]}
        elif kind == "checkbox":
            wanted[c["path"]] = {"type": "bool", "default": 1.0 if c["value"] else 0.0}
        elif kind == "color":
            wanted[c["path"]] = {"type": "color", "default": "0x" + c["value"][1:].lower() + "ff"}
    return wanted


def found_params(path):
    root = ET.parse(path).getroot()
    if root.tag != "effect" or root.get("tag") != "frei0r.spanlet":
        sys.exit(f"{path}: the root is not the effect frei0r.spanlet")
    found = {}
    for p in root.findall("parameter"):
        entry = {"type": p.get("type")}
        if entry["type"] in ("constant", "bool"):
            for key in ("min", "max", "default", "factor", "offset"):
                if p.get(key) is not None:
                    entry[key] = number(p.get(key))
        elif entry["type"] == "list":
            entry["paramlist"] = [number(v) for v in p.get("paramlist").split(";")]
            shown = p.find("paramlistdisplay")
            entry["paramlistdisplay"] = shown.text.split(",") if shown is not None else None
            entry["default"] = number(p.get("default"))
        else:
            entry["default"] = p.get("default")
        if p.find("name") is None or not (p.find("name").text or "").strip():
            sys.exit(f"{path}: parameter {p.get('name')} has no name to show")
        found[p.get("name")] = entry
    return found


def agrees(found, wanted):
    # Numbers as the file writes them, to a part in 10^12.
    if found.keys() != wanted.keys():
        return False
    for key, want in wanted.items():
        got = found[key]
        if isinstance(want, float) and isinstance(got, float):
            if abs(got - want) > 1e-12 * max(1.0, abs(want)):
                return False
        elif got != want:
            return False
    return True


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    bin_dir, xml_path = sys.argv[1], sys.argv[2]
    if open(xml_path, encoding="utf-8").read() != tool(bin_dir, "--kdenlive-effect"):
        sys.exit(f"{xml_path} is not what spanlet-host --kdenlive-effect prints now")
    found = found_params(xml_path)
    if found.pop("project", {}).get("type") != "url":
        sys.exit("the description has no project parameter of type url")
    wanted = expected_params(bin_dir)
    problems = []
    for name in sorted(set(wanted) | set(found)):
        if name not in found:
            problems.append(f"{name}: missing")
        elif name not in wanted:
            problems.append(f"{name}: describes no control MLT can set")
        elif not agrees(found[name], wanted[name]):
            problems.append(f"{name}: has {found[name]}, the control is {wanted[name]}")
    if problems:
        sys.exit("the Kdenlive description disagrees with show --json:\n  " + "\n  ".join(problems))
    print(f"{xml_path}: {len(found)} parameters agree with show --json")


if __name__ == "__main__":
    main()
