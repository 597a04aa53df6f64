#!/usr/bin/env python3
"""The benchmark's JSON output as the ratio table (Markdown) and a plot of render time against lines."""
import argparse
import json
import statistics
import sys
from collections import defaultdict

# Targets: (what, rows as (workload, size), counter, limit).
HD, UHD = "1920x1080", "3840x2160"
TARGETS = [
    ("walk alone <= 1.3 x memcpy, default frame", [("default", HD), ("default", UHD)], "walk_per_memcpy", 1.3),
    ("render <= 1.5 x (stroke + memcpy), default frame", [("default", HD), ("default", UHD)],
     "render_per_baselines", 1.5),
    ("render <= 1.05 x stroke, 100 and 1000 lines",
     [(w, s) for w in ("fan 100", "fan 1000", "1000 trimmed, stagger, easing") for s in (HD, UHD)],
     "render_per_stroke", 1.05),
]


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows = defaultdict(list)
    paths = defaultdict(list)
    host = defaultdict(list)
    errors = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        if b["name"].startswith("render/"):
            workload, _, size = b.get("label", "").partition(" @ ")
            key = (workload or b["name"], size)
            if b.get("error_occurred"):
                errors[key] = b.get("error_message", "error")
            else:
                rows[key].append(b)
        elif b["name"].startswith("paths/"):
            paths[b["name"].split("/")[1], int(b["lines"])].append(b)
        elif b["name"].startswith("host/") and not b.get("error_occurred"):
            part, size = b["name"].split("/")[1:3]
            host[part, size].append(b)
    # With --benchmark_repetitions a row runs several times; each counter takes its median.
    def merged(runs):
        return {k: statistics.median(r[k] for r in runs) if isinstance(runs[0][k], (int, float)) else runs[0][k]
                for k in runs[0]}
    return (data.get("context", {}), {k: merged(v) for k, v in rows.items()},
            {k: merged(v) for k, v in paths.items()}, errors, {k: merged(v) for k, v in host.items()})


def machine(context):
    parts = [context.get("cpu_model", "unknown CPU"), f"{context.get('num_cpus', '?')} CPUs"]
    if context.get("mhz_per_cpu"):
        parts.append(f"{context['mhz_per_cpu']} MHz")
    l3 = [c for c in context.get("caches", []) if c.get("level") == 3]
    if l3:
        parts.append(f"L3 {l3[0]['size'] // 1024} KiB")
    if context.get("os"):
        parts.append(context["os"])
    return ", ".join(parts) + f"; run {context.get('date', '?')}"


ENCODERS = [("libpng_defaults", "libpng defaults (zlib 6, adaptive filters): before"),
            ("fast", "fast (zlib 1, run-length, Up): the default"), ("small", "small (zlib 9, adaptive filters)"),
            ("qoi", "QOI (speed of light for a lossless format)"), ("raw", "raw write of the frame")]


def host_tables(host):
    out = []
    sizes = sorted({size for part, size in host if part == "encode"}, key=lambda s: int(s.split("x")[0]))
    if sizes:
        out += ["", "The host's PNG encoders on the same rendered frame (the default line), into a file in the page "
                "cache, in turns each round; ÷ libpng defaults is the median of the ratios taken within one round:", "",
                "| Encoder | " + " | ".join(f"{s} ms | ÷ libpng defaults | KiB" for s in sizes) + " |",
                "|---|" + "--:|--:|--:|" * len(sizes)]
        for key, label in ENCODERS:
            cells = []
            for size in sizes:
                r = host["encode", size]
                cells += [f"{r[key + '_ms']:.2f}", f"{r[key + '_per_libpng_defaults']:.3f}", f"{r[key + '_kib']:.0f}"]
            out.append(f"| {label} | " + " | ".join(cells) + " |")
    composite = sorted((size for part, size in host if part == "composite"), key=lambda s: int(s.split("x")[0]))
    if composite:
        out += ["", "Compositing behind (Composite Over Original) of the default line over an opaque layer, against "
                "a memcpy of the frame in the same round:", "",
                "| Size | Composite ms | memcpy ms | Composite ÷ memcpy |", "|---|--:|--:|--:|"]
        for size in composite:
            r = host["composite", size]
            out.append(f"| {size} | {r['composite_ms']:.2f} | {r['memcpy_ms']:.2f} | {r['composite_per_memcpy']:.2f} |")
    return out


def table(context, rows, paths, errors, host=None):
    out = [f"Machine: {machine(context)}.", "",
           "| Frame | Size | Lines | Render ÷ (stroke + memcpy) | Render ÷ stroke | (Render − fill) ÷ stroke "
           "| Walk ÷ memcpy | Copy walk ÷ memcpy | Render ms | Stroke ms | memcpy ms | Walk ms |",
           "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"]
    for (workload, size), r in rows.items():
        walk = f"{r['walk_per_memcpy']:.2f}" + ("" if r.get("in_place") else " (copy)")
        out.append(f"| {workload} | {size} | {int(r['lines'])} | {r['render_per_baselines']:.2f} "
                   f"| {r['render_per_stroke']:.2f} | {r['render_less_fill_per_stroke']:.2f} | {walk} "
                   f"| {r['copy_walk_per_memcpy']:.2f} | {r['render_ms']:.2f} | {r['stroke_ms']:.2f} "
                   f"| {r['memcpy_ms']:.2f} | {r['walk_ms']:.2f} |")
    for (workload, size), message in errors.items():
        out.append(f"| {workload} | {size} | error: {message} | | | | | | | | | |")
    out += ["",
            "Medians over the rounds of each row; each ratio is the median of the ratios taken within one round. "
            "Walk: the module's own pixel work for that output (in place: cairo's clear of the output and the "
            "conversion of the drawn box; \"(copy)\": rows not in whole 32-bit words, the walk from a surface of "
            "cairo's own). Fill: the host's clear of the output inside the render command, taken as a memset of "
            "the frame measured in the same round.",
            "", "Targets:", ""]
    for what, keys, counter, limit in TARGETS:
        found = [(k, rows[k][counter]) for k in keys if k in rows]
        if not found:
            out.append(f"- {what}: not measured in this run")
            continue
        holds = all(v <= limit for _, v in found)
        figures = ", ".join(f"{w} @ {s}: {v:.2f}" for (w, s), v in found)
        out.append(f"- {what}: {'holds' if holds else 'MISSED'} ({figures})")
    counted = [(k, r) for k, r in rows.items() if "allocations" in r and not r.get("sweep_only")]
    if counted:
        out += ["", "Heap allocations of one render command (the host's note of each call it receives included) and "
                "of one stroke baseline, and the most bytes live at once:", "",
                "| Frame | Size | Lines | Render allocations | Stroke allocations | Render peak KiB "
                "| Stroke peak KiB | Frame KiB |", "|---|---|--:|--:|--:|--:|--:|--:|"]
        for (workload, size), r in counted:
            frame = r["width"] * r["height"] * 4 / 1024
            out.append(f"| {workload} | {size} | {int(r['lines'])} | {int(r['allocations'])} "
                       f"| {int(r['stroke_allocations'])} | {r['peak_kib']:.0f} | {r['stroke_peak_kib']:.0f} "
                       f"| {frame:.0f} |")
    if paths:
        out += ["", "Our own path building (record fill, trim intervals, builders), per frame and per line:", "",
                "| Lines | Fan µs | Fan ns/line | Trimmed fan µs | Trimmed fan ns/line |", "|--:|--:|--:|--:|--:|"]
        for lines in sorted({n for _, n in paths}):
            cells = []
            for fan in ("fan", "trimmed_fan"):
                p = paths.get((fan, lines))
                cells += [f"{p['real_time'] * scale(p):.1f}", f"{p['per_line'] * 1e9:.0f}"] if p else ["", ""]
            out.append(f"| {lines} | " + " | ".join(cells) + " |")
    out += host_tables(host or {})
    return "\n".join(out) + "\n"


def scale(b):
    """Microseconds per unit of the benchmark's time_unit."""
    return {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]


def plot(rows, paths, target):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(8, 5), dpi=110)
    for size, colour in ((HD, "tab:blue"), (UHD, "tab:red")):
        fan = sorted((r["lines"], r["render_ms"], r["stroke_ms"]) for (w, s), r in rows.items()
                     if s == size and (w == "default" or w.startswith("fan ")) and "," not in w)
        if not fan:
            continue
        lines = [f[0] for f in fan]
        ax.plot(lines, [f[1] for f in fan], "o-", color=colour, label=f"render, {size}")
        ax.plot(lines, [f[2] for f in fan], "s--", color=colour, alpha=0.6, label=f"cairo stroke baseline, {size}")
    built = sorted((n, p["real_time"] * scale(p) / 1000.0) for (f, n), p in paths.items() if f == "trimmed_fan")
    if built:
        ax.plot([b[0] for b in built], [b[1] for b in built], "^:", color="tab:green",
                label="our path building, trimmed fan")
    ax.axhline(1000 / 60, color="grey", linewidth=0.8, linestyle="-.", label="one frame at 60 fps")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("lines drawn")
    ax.set_ylabel("time per frame (ms)")
    ax.set_title("Spanlet render time against the number of lines (Line fan)")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(target)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("json", help="the output of spanlet_bench --benchmark_out_format=json")
    parser.add_argument("--table", help="also write the table to this file")
    parser.add_argument("--plot", help="write the plot (PNG) to this file")
    args = parser.parse_args()
    try:
        context, rows, paths, errors, host = load(args.json)
    except (OSError, ValueError, KeyError) as e:
        sys.exit(f"plot_bench: cannot read {args.json}: {e}")
    text = table(context, rows, paths, errors, host)
    sys.stdout.write(text)
    if args.table:
        with open(args.table, "w") as f:
            f.write(text)
    if args.plot:
        plot(rows, paths, args.plot)


if __name__ == "__main__":
    main()
