#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: one file per named case, in the layout the targets read.

Usage: fuzz/seeds.py [OUT_DIR]   (default: fuzz/corpus beside this script)
The layouts are those of fuzz_support.cpp (Input), fuzz_render.cpp and fuzz_controls.cpp.
"""
import os
import struct
import sys

# Control types by index in params[], as parameter set-up registers them.
POINTS = {1, 2}
POPUPS = {5, 11, 29, 50, 51, 52, 56}
CHECKBOXES = {7, 12, 15, 21, 28, 38, 44, 53, 58}
COLOURS = {10, 17, 23, 31, 32}
NO_VALUE = {3, 4, 14, 19, 20, 25, 26, 27, 33, 36, 37, 42, 43, 48, 54, 55}
CONTROLS = 62

INDEX = {
    "Start": 1, "End": 2, "Mode": 5, "Line Width": 6, "Uniform Curvature": 7, "Curvature": 8,
    "Curvature End": 9, "Color": 10, "Bezier Axis": 11, "Symmetrical": 12, "Additional Lines": 13,
    "Stroke Enable": 15, "Stroke Width": 16, "Stroke Color": 17, "Handles Enable": 21,
    "Handles Width": 22, "Enable Gradient": 28, "Gradient Type": 29, "Smoothness": 30,
    "Start Color": 31, "End Color": 32, "Start Opacity": 34, "Enable Dash": 38, "Dash": 39, "Gap": 40,
    "Dash Offset": 41, "Trim Enable": 44, "Trim Start": 45, "Trim End": 46, "Trim Offset": 47,
    "Stagger": 49, "Easing": 50, "Easing Type": 51, "Order Modifier": 52, "Inherit Symmetry": 53,
    "Cap Style": 56, "Opacity": 57, "Composite": 58,
}

NAN = float("nan")
INF = float("inf")


def slider(value):
    """Input::slider: the specials by tag, anything else as its 64-bit pattern (tag 192)."""
    if value != value:
        return bytes([0])
    if value == INF:
        return bytes([1])
    if value == -INF:
        return bytes([2])
    return bytes([192]) + struct.pack("<d", value)


def choice(value):
    """Input::choice: -1..6 in one byte, anything else after the byte 250."""
    if -1 <= value <= 6:
        return bytes([value + 1])
    return bytes([250]) + struct.pack("<i", value)


def fixed_point(pixels):
    """Input::fixedPoint: whole pixels as i16 (fraction 0), or a raw int32 after the byte 224."""
    if isinstance(pixels, tuple):  # ("raw", int32)
        return bytes([224]) + struct.pack("<i", pixels[1])
    return bytes([0]) + struct.pack("<hB", pixels, 0)


def value_bytes(index, value):
    if index in NO_VALUE:
        return b""
    if index in POINTS:
        return fixed_point(value[0]) + fixed_point(value[1])
    if index in POPUPS or index in CHECKBOXES:
        return choice(value)
    if index in COLOURS:
        a, r, g, b = value
        return struct.pack("<I", (a << 24) | (r << 16) | (g << 8) | b)
    return slider(value)


def render_case(width=64, height=48, size_class=3, den=1, num=1, out_pad=12, in_pad=0, seed=7,
                fault=255, edits=()):
    """fuzz_render: size class, width, height, den-1, num-1, paddings, pattern seed, fault, edits."""
    head = struct.pack("<BHHBBBBBB", size_class, width, height, den - 1, num - 1, out_pad, in_pad, seed, fault)
    body = b"".join(bytes([INDEX[name] - 1]) + value_bytes(INDEX[name], v) for name, v in edits)
    return head + body


EVERYTHING = [
    ("Symmetrical", 1), ("Additional Lines", 3.0), ("Uniform Curvature", 0), ("Curvature End", 30.0),
    ("Stroke Enable", 1), ("Stroke Width", 4.0), ("Handles Enable", 1), ("Enable Gradient", 1),
    ("Enable Dash", 1), ("Trim Enable", 1), ("Trim Start", 10.0), ("Trim End", 85.0), ("Trim Offset", 5.0),
    ("Easing", 1), ("Order Modifier", 3), ("Inherit Symmetry", 1), ("Cap Style", 3), ("Composite", 1),
]

RENDER = {
    "defaults": render_case(),
    "line-everything-on": render_case(edits=[("Mode", 1), ("Gradient Type", 1)] + EVERYTHING),
    "arc-everything-on-radial": render_case(edits=[("Mode", 2), ("Gradient Type", 2)] + EVERYTHING),
    "pipe-everything-on": render_case(edits=[("Mode", 3)] + EVERYTHING),
    "arc-axis-y-odd-fan": render_case(edits=[("Mode", 2), ("Bezier Axis", 2), ("Symmetrical", 1),
                                             ("Additional Lines", 5.0)]),
    "fan-1000-trimmed-staggered": render_case(edits=[("Additional Lines", 1000.0), ("Symmetrical", 1),
                                                     ("Trim Enable", 1), ("Stagger", 100.0), ("Easing", 4),
                                                     ("Easing Type", 2), ("Inherit Symmetry", 1)]),
    "additional-lines-beyond-range": render_case(edits=[("Additional Lines", 1e12), ("Trim Enable", 1)]),
    "non-finite-sliders": render_case(edits=[("Line Width", NAN), ("Curvature", INF), ("Curvature End", -INF),
                                             ("Dash", NAN), ("Gap", INF), ("Enable Dash", 1),
                                             ("Opacity", NAN), ("Smoothness", NAN), ("Trim Enable", 1),
                                             ("Trim Start", NAN), ("Stagger", INF), ("Additional Lines", NAN)]),
    # cairo runs out of memory for a stroke this wide on any frame: 512 and the host's fill.
    "stroke-too-wide-for-cairo": render_case(edits=[("Mode", 3), ("Stroke Enable", 1), ("Stroke Width", 2.0**50)]),
    "all-zero-dash": render_case(edits=[("Enable Dash", 1), ("Dash", 0.0), ("Gap", 0.0), ("Handles Enable", 1)]),
    "huge-points": render_case(edits=[("Start", (("raw", -2**31), ("raw", 2**31 - 1))),
                                      ("End", (("raw", 2**31 - 1), ("raw", -2**31))), ("Mode", 3)]),
    "popups-out-of-range": render_case(edits=[("Mode", 0), ("Bezier Axis", 7), ("Cap Style", -1),
                                              ("Easing", 2**31 - 1), ("Easing Type", -5), ("Order Modifier", 99),
                                              ("Gradient Type", 0), ("Enable Gradient", 1), ("Trim Enable", 257)]),
    "huge-line-width": render_case(edits=[("Line Width", 5000.0), ("Stroke Enable", 1), ("Stroke Width", 5000.0),
                                          ("Cap Style", 3)]),
    "downsampled-third-odd-rows": render_case(width=300, height=170, size_class=1, den=3, num=1, out_pad=13,
                                              in_pad=7, edits=[("Composite", 1), ("Handles Enable", 1)]),
    "downsampled-sixteenth": render_case(width=120, height=68, den=16, num=1, out_pad=3),
    "empty-frame": render_case(width=0, height=37),
    "one-pixel": render_case(width=1, height=1, out_pad=1),
    "wide-strip-4096": render_case(width=4096, height=3, size_class=0, edits=[("Composite", 1)]),
    "frame-4096": render_case(width=4096, height=4096, size_class=0),
    "transfer-failing": render_case(fault=20, edits=[("Composite", 1)]),
    "colour-service-failing": render_case(fault=2, edits=[("Enable Gradient", 1)]),
}

# fuzz_controls: one operation a byte (value mod 9), with what it reads after it.
SET, CREATE_NULLS, SWAP_COLORS, UPDATE, UNDO, RENAME, MOVE, RENDER_OP, FAULT = range(9)


def set_op(index, payload):
    return bytes([SET, index - 1]) + payload


def set_popup(index, value_1_based):
    return set_op(index, bytes([value_1_based - 1]))


def set_checkbox(index, on):
    return set_op(index, bytes([1 if on else 0]))


def set_float(index, fraction):
    return set_op(index, struct.pack("<H", round(fraction * 65535)))


def set_point(index, x, y):
    return set_op(index, struct.pack("<hh", x, y))


def rename(which, text):
    raw = text.encode("utf-8") if isinstance(text, str) else text
    return bytes([RENAME, which, len(raw)]) + raw


def move(layer, x, y):
    return bytes([MOVE, layer]) + struct.pack("<hh", x, y)


LAYER_NAME, SOURCE_NAME, EFFECT_NAME = range(3)

CONTROLS_CASES = {
    "modes-and-switches": b"".join([
        set_popup(5, 2), set_popup(5, 3), set_popup(5, 1), set_checkbox(7, False), set_checkbox(7, True),
        set_checkbox(12, True), set_checkbox(12, False), set_popup(29, 2), set_popup(29, 1)]),
    "curvature-round-trip": b"".join([
        set_float(8, 0.6), set_popup(5, 2), set_float(8, 0.45), set_popup(5, 1), bytes([UPDATE])]),
    "create-nulls-move-render-undo": b"".join([
        bytes([CREATE_NULLS]), move(0, 100, 50), move(1, 20, 200), bytes([RENDER_OP]), bytes([CREATE_NULLS]),
        bytes([RENDER_OP, UNDO, RENDER_OP, UNDO])]),
    "names-with-quotes-and-backslashes": b"".join([
        rename(LAYER_NAME, 'Cur"ve\\'), rename(EFFECT_NAME, "Span\"let\\\\"), bytes([CREATE_NULLS, RENDER_OP])]),
    "names-outside-ascii": b"".join([
        rename(LAYER_NAME, "Kurve \u00e4\u00f6\u00fc \u6f22\u5b57 \U0001f600"), bytes([CREATE_NULLS]),
        rename(SOURCE_NAME, b"\xff\xfe broken \xc3"), rename(LAYER_NAME, ""), bytes([CREATE_NULLS])]),
    "swap-colors-twice": bytes([SWAP_COLORS, SWAP_COLORS, SET, 30, 0, 0, 0, 0, SWAP_COLORS]),
    "faults-in-each-command": b"".join([
        bytes([FAULT, 5, CREATE_NULLS]), bytes([FAULT, 12, UPDATE]), bytes([FAULT, 3, SWAP_COLORS]),
        bytes([FAULT, 17, RENDER_OP]), bytes([FAULT, 20, CREATE_NULLS]), bytes([CREATE_NULLS, UNDO])]),
    "points-at-the-limits": b"".join([
        set_point(1, -32767, 32767), set_point(2, 32767, -32767), bytes([CREATE_NULLS, RENDER_OP])]),
}


def write(directory, cases):
    os.makedirs(directory, exist_ok=True)
    for name, data in cases.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    write(os.path.join(out, "render"), RENDER)
    write(os.path.join(out, "controls"), CONTROLS_CASES)


if __name__ == "__main__":
    main()
