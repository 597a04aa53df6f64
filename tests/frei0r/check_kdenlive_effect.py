#!/usr/bin/env python3
"""Checks Kdenlive's description of the frei0r filter against what the tool shows of the controls.

Every control that holds a value and that MLT can set (all but the points) must be a parameter
named by its path; a slider of valid range lo..hi must have min lo, max hi, its default, factor
hi - lo and offset lo (Kdenlive shows v * factor + offset); a popup of n choices lists the values
k / (n - 1) with its choices' names; checkboxes and colours carry their defaults. The installed
file must also be what the built tool prints now.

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
            wanted[c["path"]] = {"type": "constant", "min": lo, "max": hi, "default": c["value"],
                                 "factor": hi - lo, "offset": lo}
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
            entry["paramlistdisplay"] = p.get("paramlistdisplay").split(",")
            entry["default"] = number(p.get("default"))
        else:
            entry["default"] = p.get("default")
        if p.find("name") is None or not (p.find("name").text or "").strip():
            sys.exit(f"{path}: parameter {p.get('name')} has no name to show")
        found[p.get("name")] = entry
    return found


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
        elif found[name] != wanted[name]:
            problems.append(f"{name}: has {found[name]}, the control is {wanted[name]}")
    if problems:
        sys.exit("the Kdenlive description disagrees with show --json:\n  " + "\n  ".join(problems))
    print(f"{xml_path}: {len(found)} parameters agree with show --json")


if __name__ == "__main__":
    main()
