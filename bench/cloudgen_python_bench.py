#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A Python call of the cloud generator against the C++ call, side by side:
cloudgen.generate(size=SIZE) (the module of the build tree) and
cloudgen::generate at the same size (cloudgen_call_timer, a C++ program
linked to the shared library), in batches of CALLS calls taken in turns, one
C++ batch then one Python batch, BATCHES times. Each side's best batch is its
time a call when the machine lets it run; their ratio is the figure (the
median of the pairs' ratios is printed as well). Ends 1 when the ratio is
above 1.1.

    cloudgen_python_bench.py BUILD_DIR [SIZE [BATCHES]]     (256, 40)
"""
import os
import statistics
import subprocess
import sys
import time

CALLS = 50
GOAL = 1.10


def main(build, size=256, batches=40):
    sys.path.insert(0, os.path.join(build, "cloudgen", "python"))
    import cloudgen

    timer = subprocess.Popen([os.path.join(build, "bench", "cloudgen_call_timer"), str(size)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    cpps, pys = [], []
    try:
        for _ in range(batches):
            timer.stdin.write(f"{CALLS}\n")
            timer.stdin.flush()
            cpps.append(float(timer.stdout.readline()))
            start = time.perf_counter()
            for _ in range(CALLS):
                cloudgen.generate(size=size)
            pys.append((time.perf_counter() - start) / CALLS * 1e6)
    finally:
        timer.stdin.close()
        timer.wait()
    ratio = min(pys) / min(cpps)
    pairs = statistics.median(p / c for p, c in zip(pys, cpps))
    print(f"size {size}, {batches} batches of {CALLS} calls each way:")
    print(f"  C++ generate      best {min(cpps):8.1f} us a call, median {statistics.median(cpps):8.1f} us")
    print(f"  Python generate   best {min(pys):8.1f} us a call, median {statistics.median(pys):8.1f} us")
    print(f"  Python / C++ = {ratio:.3f} (best against best; median of the pairs {pairs:.3f}); goal <= {GOAL}")
    return 0 if ratio <= GOAL else 1


if __name__ == "__main__":
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(args[0], *(int(a) for a in args[1:3])))
