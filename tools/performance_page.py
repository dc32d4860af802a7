#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Writes docs/performance.md and its plots from the benchmarks' own JSON
# output (--benchmark_format=json of the programs in bench/), so that every
# figure on the page comes from a run anyone can repeat on their machine:
# each row names the machine, the load the run began under and the command.
# Needs a build with the benchmarks (./tools/test.sh, or CLOUDS_BUILD_BENCH)
# and matplotlib (Debian python3-matplotlib, for /usr/bin/python3).
# Usage: tools/performance_page.py [--build DIR] [--out DIR] [--quick]
#   --quick: fewer sizes and thread counts, for the test suite.
import argparse
import datetime
import json
import os
import platform
import shlex
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402

GENERATOR_PLOT = "performance_generator.png"
FRAMES_PLOT = "performance_frames.png"


def run_bench(build, program, args, env=None):
    """Runs one benchmark program and returns (its JSON, the command as shown)."""
    binary = os.path.join(build, "bench", program)
    if not os.access(binary, os.X_OK):
        sys.exit(f"performance_page: {binary} is missing: build with the benchmarks first")
    command = [binary, *args, "--benchmark_format=json"]
    full_env = dict(os.environ, SDL_VIDEODRIVER="offscreen", LIBGL_ALWAYS_SOFTWARE="1")
    full_env.update(env or {})
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=full_env).stdout
    shown = " ".join(f"{k}={v}" for k, v in (env or {}).items())
    shown = (shown + " " if shown else "") + " ".join(
        shlex.quote(a) for a in [f"build/bench/{program}", *args])
    return json.loads(out), shown


def load_of(result):
    return f"{result['context']['load_avg'][0]:.1f}"


def cpu_name():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def mesa_version():
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libgl1-mesa-dri"],
                             capture_output=True, text=True, check=True).stdout
        return "Mesa " + out.split("-")[0].split(":")[-1]
    except (OSError, subprocess.CalledProcessError):
        return "Mesa (version unknown)"


def generator_runs(build, sizes, seamless):
    """The generator against the plain diamond-square, one command per size."""
    rows = []
    for size in sizes:
        for wrap in seamless:
            result, shown = run_bench(build, "cloud_bench",
                                      [f"--benchmark_filter=BM_RatioToFloor/{size}/0/{wrap}/"])
            bench = result["benchmarks"][0]
            rows.append(dict(size=size, seamless=wrap, ms=bench["real_time"],
                             floor_ms=bench["floor_ms"], ratio=bench["ratio"],
                             load=load_of(result), command=shown))
    return rows


def frame_runs(build, threads):
    """A whole 800 x 600 frame, with llvmpipe given each number of threads."""
    rows = []
    for n in threads:
        result, shown = run_bench(build, "frame_bench", ["--benchmark_filter=^BM_Frame/"],
                                  env={"LP_NUM_THREADS": str(n)})
        bench = result["benchmarks"][0]
        rows.append(dict(threads=n, ms=bench["real_time"], fps=bench["fps"],
                         load=load_of(result), command=shown))
    return rows


# Goals measured as ratios in one run of one benchmark program, against a
# reference that the same run times: (program, filter, what is measured, the
# figure from the benchmark's counters). The quick setting takes the first
# filter of a pair, the full page the second.
RATIO_RUNS = [
    ("cloud_bench", ("BM_RatioToFloor/1024/0/0/1", "BM_RatioToFloor/4096/0/0/1"),
     "generator into a buffer it wrote before, against the plain diamond-square into one of its own",
     lambda b: f"{b['real_time']:.3g} ms against {b['floor_ms']:.3g} ms: {b['ratio']:.2f} ×"),
    ("export_bench", ("^BM_OnePicture/4096", "^BM_OnePicture/8192"),
     "one cloud picture made in bands on the work pool, against the same picture on one thread",
     lambda b: f"{b['parallel_ms']:.3g} ms against {b['serial_ms']:.3g} ms: {b['speedup']:.2f} × as fast "
               f"with {b['workers']:.0f} workers; as many small pictures made at once, each alone: "
               f"{b.get('independent', 0):.2f} ×"),
    ("export_bench", ("^BM_Export/1024", "^BM_Export/8192"),
     "an export's three pictures made and written as PNG at once on the work pool, against one after the "
     "other in one stream each",
     lambda b: f"{b['parallel_s']:.3g} s against {b['serial_s']:.3g} s: {b['parallel_to_serial']:.2f} × the "
               f"time, {b['size_to_serial']:.3f} × the bytes"),
    ("record_bench", ("^BM_RecordFrameRate", "^BM_RecordFrameRate"),
     "frame rate while recording a WebP file, against the same run's frames without",
     lambda b: f"{b.get('fps_recording', 0):.3g} against {b.get('fps_plain', 0):.3g} frames per second: "
               f"{b.get('ratio', 0):.2f} ×"),
    ("sun_bench", ("^BM_LitPictureAgainstUnlit/1024", "^BM_LitPictureAgainstUnlit/1024"),
     "a cloud picture at 1024 made and lit from a sun, against made alone, on one thread",
     lambda b: f"{b['ms_lit']:.3g} ms against {b['ms_unlit']:.3g} ms: {b['ratio']:.2f} ×"),
    ("sun_bench", ("^BM_FrameWithSunAgainstWithout", "^BM_FrameWithSunAgainstWithout"),
     "a whole frame at 800 × 600 with the sun (lit layers, shadows, sky, fog), against one without, "
     "in turns; the median of the turns' ratios",
     lambda b: f"{b['ms_with_sun']:.3g} ms against {b['ms_without']:.3g} ms: {b['median_ratio']:.2f} ×"),
    ("evolve_bench", ("^BM_Evolve/256", "^BM_Evolve/256"),
     "frame rate at 800 × 600 with the texture in view made anew as the clouds change shape (--evolve 8), "
     "against still shapes, in turns",
     lambda b: f"{b['ratio']:.2f} × the frame rate, the median frame's {b['median_ratio']:.2f} ×"),
    ("evolve_bench", ("^BM_EvolveWithSun/256", "^BM_EvolveWithSun/256"),
     "the same with the sun on (--sun 40,30) in both runs, each evolving texture handed over lit",
     lambda b: f"{b['ratio']:.2f} × the frame rate, the median frame's {b['median_ratio']:.2f} ×"),
    ("evolve_bench", ("^BM_Evolve/256", "^BM_Evolve/1024"),
     "the slowest frame that hands an evolving texture to GL, against the median evolving frame",
     lambda b: f"{b['handover_worst']:.2f} ×, the slowest hundredth {b['handover_p99']:.2f} × ({b['handovers']:.0f} "
               f"of 100 frames hand one over; still frames against their median: {b['still_worst']:.2f} ×, "
               f"{b['still_p99']:.2f} ×; the longest hand-over's own GL calls {b['longest_step_ms']:.2g} ms)"),
]


def ratio_runs(build, quick):
    rows = []
    for program, filters, what, figure in RATIO_RUNS:
        filter_ = filters[0] if quick else filters[1]
        if not os.access(os.path.join(build, "bench", program), os.X_OK):
            continue
        result, shown = run_bench(build, program, [f"--benchmark_filter={filter_}"])
        if not result["benchmarks"]:
            continue
        bench = result["benchmarks"][0]
        rows.append(dict(what=what + f" ({bench['name'].split('/')[1] if '/' in bench['name'] else 'one run'})",
                         figure=figure(bench), load=load_of(result), command=shown))
    return rows


def startup_run(build):
    result, shown = run_bench(build, "startup_bench", [])
    bench = result["benchmarks"][0]
    return dict(demo_ms=bench["demo_ms"], bare_ms=bench["bare_ms"], ratio=bench["ratio"],
                floor_ratio=bench["floor_ratio"], frame_ms=bench["frame_ms"],
                to_floor=bench["to_floor"], first_drawn_ms=bench["first_drawn_ms"],
                drawn_ms=bench["drawn_ms"], load=load_of(result), command=shown)


def plot_generator(rows, path):
    fig, ax = plt.subplots(figsize=(6, 4))
    for wrap, style in ((0, "-"), (1, "--")):
        part = [r for r in rows if r["seamless"] == wrap]
        if not part:
            continue
        label = "seamless" if wrap else "default"
        ax.plot([r["size"] for r in part], [r["ms"] for r in part], "o" + style,
                label=f"generator ({label})")
        ax.plot([r["size"] for r in part], [r["floor_ms"] for r in part], "s" + style,
                color="grey", label=f"plain diamond-square ({label} run)")
    ax.set_xscale("log", base=2)
    ax.set_yscale("log")
    ax.set_xlabel("picture side (texels)")
    ax.set_ylabel("time per picture (ms, thread CPU)")
    ax.set_title("Cloud generator against the plain-loop floor")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=96)
    plt.close(fig)


def plot_frames(rows, path):
    fig, ax = plt.subplots(figsize=(6, 4))
    ax.plot([r["threads"] for r in rows], [r["fps"] for r in rows], "o-")
    ax.set_xlabel("llvmpipe render threads (LP_NUM_THREADS)")
    ax.set_ylabel("frames per second, 800 x 600")
    ax.set_title("Frame rate against the driver's threads")
    ax.set_ylim(bottom=0)
    ax.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=96)
    plt.close(fig)


def page(machine, generator, frames, startup, ratios, quick):
    m = machine["id"]
    lines = [
        "# Performance",
        "",
        "Made by `tools/performance_page.py` from the JSON output of the benchmarks",
        "in `bench/` (`--benchmark_format=json`); run it from the tree's root after a",
        "build with the benchmarks (`./tools/test.sh`) to make this page and its plots",
        "again on any machine. The load is the load average of the last minute when",
        "each command started.",
        "",
        f"Machine `{m}`: {machine['cpu']}, {machine['cores']} cores, {machine['mesa']} llvmpipe,",
        f"{machine['system']}; measured {machine['date']}"
        + (" (quick setting)." if quick else "."),
        "",
        "| What | Figure | Machine | Load (1 min) | Command |",
        "|---|---|---|---|---|",
    ]
    for r in generator:
        kind = "seamless" if r["seamless"] else "default"
        lines.append(
            f"| generator, one {r['size']} × {r['size']} picture (mode 0, {kind}), against a "
            f"plain diamond-square of our own in the same run | {r['ms']:.3g} ms against "
            f"{r['floor_ms']:.3g} ms: {r['ratio']:.2f} × | `{m}` | {r['load']} | `{r['command']}` |")
    for r in frames:
        lines.append(
            f"| a whole frame at 800 × 600, drawn and finished, llvmpipe with {r['threads']} "
            f"render thread{'s' if r['threads'] != 1 else ''} | {r['ms']:.3g} ms, "
            f"{r['fps']:.1f} frames per second | `{m}` | {r['load']} | `{r['command']}` |")
    if startup:
        r = startup
        lines.append(
            "| start-up: process start to the first frame shown and finished, 800 × 600, "
            "offscreen driver, against a bare SDL program that opens the same GL window, "
            f"clears, swaps and finishes once | {r['demo_ms']:.1f} ms against "
            f"{r['bare_ms']:.1f} ms: {r['ratio']:.2f} ×; the floor one ordinary frame "
            f"({r['frame_ms']:.1f} ms) sets: {r['floor_ratio']:.2f} × | `{m}` | {r['load']} | "
            f"`{r['command']}` |")
        lines.append(
            "| start-up against its floor (the bare program plus one ordinary frame), and the "
            "first frame's drawing (from its clear to shown and finished) against an ordinary "
            f"frame's, the same GL calls | {r['to_floor']:.2f} ×; the first frame "
            f"{r['first_drawn_ms']:.1f} ms against {r['drawn_ms']:.1f} ms | `{m}` | {r['load']} | "
            f"`{r['command']}` |")
    for r in ratios:
        lines.append(f"| {r['what']} | {r['figure']} | `{m}` | {r['load']} | `{r['command']}` |")
    lines += [
        "",
        f"![The generator's time against the picture's side, beside the plain-loop floor]({GENERATOR_PLOT})",
        "",
        f"![Frames per second against llvmpipe's render threads]({FRAMES_PLOT})",
        "",
        "The plain diamond-square is the floor: the same midpoint displacement in",
        "the plainest loops, timed in the same iterations as the generator, so that a",
        "busy machine slows both alike; its time is thread CPU time. Almost all of a",
        "frame's time is Mesa's, rasterising the 60 blended cloud layers and the",
        "scene, so the frame rate follows the driver's threads and the load beside it.",
        "The start-up floor is the bare program plus one ordinary frame, over the bare",
        "program: the demo's first frame is what the bare program does not draw.",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build", help="the build folder (build)")
    parser.add_argument("--out", default="docs", help="where the page and plots go (docs)")
    parser.add_argument("--quick", action="store_true", help="a small setting, for the tests")
    args = parser.parse_args()

    cores = os.cpu_count() or 1
    if args.quick:
        sizes, seamless, threads = [256, 1024], [0], [1, 2]
    else:
        sizes, seamless = [256, 1024, 4096], [0, 1]
        threads = sorted({t for t in (1, 2, 4, 8, cores) if t <= cores})

    machine = dict(id=platform.node() or "this machine", cpu=cpu_name(), cores=cores, mesa=mesa_version(),
                   system=f"Linux {platform.release()}",
                   date=datetime.date.today().isoformat())
    generator = generator_runs(args.build, sizes, seamless)
    frames = frame_runs(args.build, threads)
    startup = startup_run(args.build)
    ratios = ratio_runs(args.build, args.quick)

    os.makedirs(args.out, exist_ok=True)
    plot_generator(generator, os.path.join(args.out, GENERATOR_PLOT))
    plot_frames(frames, os.path.join(args.out, FRAMES_PLOT))
    with open(os.path.join(args.out, "performance.md"), "w", encoding="utf-8") as out:
        out.write(page(machine, generator, frames, startup, ratios, args.quick))
    print(f"wrote {args.out}/performance.md, {GENERATOR_PLOT} and {FRAMES_PLOT}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
