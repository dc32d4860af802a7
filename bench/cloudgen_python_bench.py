#!/usr/bin/env python3
"""A Python call of the cloud generator against the C++ call, side by side:
cloudgen.generate(size=SIZE) (the module of the build tree) and
cloudgen::CLOUDPIXELS at the same size (cloudgen_call_timer), each the best
mean of a few batches, in turns, ROUNDS times. Prints both and their ratio per
round and the median ratio, and ends 1 when that is above 1.1.

    cloudgen_python_bench.py BUILD_DIR [SIZE [ROUNDS]]     (256, 7)
"""
import os
import statistics
import subprocess
import sys
import time

CALLS, BATCHES = 200, 5
GOAL = 1.10


def main(build, size=256, rounds=7):
    sys.path.insert(0, os.path.join(build, "cloudgen", "python"))
    import cloudgen

    timer = os.path.join(build, "bench", "cloudgen_call_timer")
    ratios, cpps, pys = [], [], []
    for r in range(rounds):
        out = subprocess.run([timer, str(size), str(CALLS), str(BATCHES)], capture_output=True, text=True,
                             check=True)
        cpp = float(out.stdout.split()[0])
        best = float("inf")
        for _ in range(BATCHES):
            start = time.perf_counter()
            for _ in range(CALLS):
                cloudgen.generate(size=size)
            best = min(best, (time.perf_counter() - start) / CALLS * 1e6)
        cpps.append(cpp)
        pys.append(best)
        ratios.append(best / cpp)
        print(f"round {r + 1}: C++ {cpp:8.1f} us   Python {best:8.1f} us   ratio {best / cpp:.3f}")
    ratio = statistics.median(ratios)
    print(f"size {size}: C++ CLOUDPIXELS {statistics.median(cpps):.1f} us, Python generate "
          f"{statistics.median(pys):.1f} us a call (medians); Python / C++ = {ratio:.3f} (goal <= {GOAL})")
    return 0 if ratio <= GOAL else 1


if __name__ == "__main__":
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(args[0], *(int(a) for a in args[1:3])))
