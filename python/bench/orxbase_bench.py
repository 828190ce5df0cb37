#!/usr/bin/env python3
"""Speed of the orxbase bindings against their C++ baselines, in one run.

Each figure is the best of several rounds, the binding's and the
baseline's taken in turn; a ratio is the binding's speed
relative to the plain C++ form of the same work (C++ time / Python time for
the first two, Python time / C++ time for simulate), so 1.0 is as fast:

  decode      decode_points of a 10 000-point line into new NumPy arrays
              against decodePoints into vectors made once       (goal >= 0.8)
  index->angle  alpha_from_encoder_index over 1 M uint32 indices against
              the C++ loop into a vector made once             (goal >= 0.9)
  simulate    orxbase.simulate against the program's road as `orxscan
              simulate` runs it, with the whole cloud collected  (goal <= 1.1)

  PYTHONPATH=build/release/python python3 python/bench/orxbase_bench.py [--quick]
"""
import sys
import time

import numpy as np

import orxbase
import orxbase._bench as cpp


def best_pair(python, baseline, rounds):
    """The best time of each, the rounds of the two taken in turn so that a
    change in the machine's load meets both alike."""
    python_times, baseline_times = [], []
    for _ in range(rounds):
        python_times.append(python())
        baseline_times.append(baseline())
    return min(python_times), min(baseline_times)


def timed(fn, repeats):
    def run():
        start = time.perf_counter()
        for _ in range(repeats):
            fn()
        return time.perf_counter() - start
    return run


def coded_line(codec, n):
    rng = np.random.default_rng(7)
    distances = rng.integers(5_000, 200_000, n, dtype=np.int32)
    phases = rng.integers(0, 60_000, (n, 5), dtype=np.int32)
    return codec.code_points(distances, phases)


def main():
    quick = "--quick" in sys.argv[1:]
    rounds = 3 if quick else 9
    rows = []

    info = orxbase.ScanPtCodeInfo()
    codec = orxbase.ScanPtCodeInterf(info)
    line = coded_line(codec, 10_000)
    repeats = 200 if quick else 500
    py_t, cpp_t = best_pair(timed(lambda: codec.decode_points(line), repeats),
                            lambda: cpp.decode_points(info, line, repeats), 3 * rounds)
    rows.append(("decode 10 000 points", py_t / repeats, cpp_t / repeats, cpp_t / py_t, ">= 0.8"))

    indices = np.arange(1_000_000, dtype=np.uint32) % 40_000
    mappers = [("homogen", orxbase.EncoderAngleMapperHomogen(40_000)),
               ("calibrated", orxbase.EncoderAngleMapperCalib(
                   40_000, [(2.0e-5, 1.0, 0.3), (1.0e-5, 2.0, -1.1), (4.0e-6, 3.0, 0.7)]))]
    repeats = 2 if quick else 10
    for name, mapper in mappers:
        mapper.alpha_from_encoder_index(indices[:10])  # builds a calibrated mapper's table
        py_t, cpp_t = best_pair(timed(lambda: mapper.alpha_from_encoder_index(indices), repeats),
                                lambda: cpp.alpha_from_encoder_index(mapper, indices, repeats), rounds)
        rows.append((f"index->angle 1 M, {name}", py_t / repeats, cpp_t / repeats, cpp_t / py_t, ">= 0.9"))

    lines = 100 if quick else 500
    def python_road():
        start = time.perf_counter()
        result = orxbase.simulate(lines=lines)
        elapsed = time.perf_counter() - start
        del result
        return elapsed
    py_t, cpp_t = best_pair(python_road, lambda: cpp.road(lines, 8, 8, 1)["seconds"], rounds)
    rows.append((f"simulate {lines} lines", py_t, cpp_t, py_t / cpp_t, "<= 1.1"))

    print(f"{'work':32} {'Python s':>12} {'C++ s':>12} {'ratio':>7}  goal")
    for name, p, c, ratio, goal in rows:
        print(f"{name:32} {p:12.6f} {c:12.6f} {ratio:7.3f}  {goal}")


if __name__ == "__main__":
    main()
