#!/usr/bin/env python3
"""Instructions per stage frame, per effect instance and per particle.

Runs the Release benchmarks' worlds under valgrind's callgrind tool, which
executes the program on a simulated processor and counts every instruction
it executes: the count does not depend on the machine's speed or load.
Collection is off while a world is built (--collect-atstart=no) and is
switched on for the span of one function (--toggle-collect), either the
benchmark function itself (the world is built outside it and each run does
one iteration) or the function that is one measured frame. The figure is
that function's instructions, inclusive of everything it calls, divided by
the frames it ran. (--instr-atstart=no would run the set-up faster, but
then nothing is counted until instrumentation is switched on from outside,
at a moment no run can repeat.)

usage: count_instructions.py BUILD_DIR [--jobs N] [--frames N] [--keep DIR]
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# Instances the stage frame world plays (the manager's slot count).
STAGE_INSTANCES = 2048

# (label, benchmark) of effect_bench's worlds: each one instance tree,
# measured over one update and draw pass after it has settled.
PARTICLE_WORLDS = [
    ("FxQuadA", "BM_QuadAUpdateAndDraw"),
    ("FxQuadA textured", "BM_QuadATexturedUpdateAndDraw"),
    ("FxQuadB", "BM_QuadBFreeAnglesUpdateAndDraw"),
    ("FxQuadB travel", "BM_QuadBTravelUpdateAndDraw"),
    ("trail", "BM_TrailUpdateAndDraw"),
    ("mesh", "BM_MeshUpdateAndDraw"),
    ("point", "BM_PointUpdateAndDraw"),
    ("model", "BM_ModelUpdateAndDraw"),
    ("GPU particles", "BM_GpuParticlesDraw"),
]


# valgrind 3.19 refuses the RDTSCP instruction when the processor does not
# list it (as on some virtual machines, where it still runs natively).
# libhwy, loaded with the movie decoders, calls it in its start-up timer
# calibration; valgrind's own function wrapping stands in for that one
# function, which the benchmarks never use.
TIMER_SHIM = r"""
#include <stdint.h>
#include <valgrind/valgrind.h>
uint64_t I_WRAP_SONAME_FNNAME_ZU(libhwyZdsoZd1, _ZN3hwy8platform15TimerResolutionEv)(void) { return 1; }
"""


def build_shim(out_dir):
    """The preload library of TIMER_SHIM; None without valgrind's header."""
    if not os.path.exists("/usr/include/valgrind/valgrind.h"):
        return None
    source = os.path.join(out_dir, "timer_shim.c")
    library = os.path.join(out_dir, "timer_shim.so")
    with open(source, "w", encoding="utf-8") as f:
        f.write(TIMER_SHIM)
    subprocess.run([os.environ.get("CC", "cc"), "-shared", "-fPIC", "-O1", "-o", library, source],
                   check=True)
    return library


def parse_callgrind(path):
    """Per function name: [calls, inclusive Ir] over the calls into it from
    other functions (a recursive call's cost is inside its caller's)."""
    names = {}
    totals = {}
    fn = cfn = None
    pending = None
    name_line = re.compile(r"^(c?fn)=\((\d+)\)(?: (.*))?$")
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if pending is not None:
                # The line after calls= holds the call's inclusive cost.
                fields = line.split()
                ir = int(fields[1]) if len(fields) > 1 else 0
                if cfn != fn:
                    entry = totals.setdefault(names[cfn], [0, 0])
                    entry[0] += pending
                    entry[1] += ir
                pending = None
                continue
            m = name_line.match(line)
            if m:
                key, ident, name = m.groups()
                if name is not None:
                    names[ident] = name
                if key == "fn":
                    fn = ident
                else:
                    cfn = ident
                continue
            if line.startswith("calls="):
                pending = int(line[6:].split()[0])
    return totals


def function_cost(totals, signature):
    """calls and inclusive Ir of the function whose name (in any anonymous
    namespace) begins with signature, e.g. "EffMgrUpdate(": not the
    templates and lambdas that carry its name inside theirs."""
    calls = ir = 0
    for name, (c, i) in totals.items():
        if name.removeprefix("(anonymous namespace)::").startswith(signature):
            calls += c
            ir += i
    return calls, ir


def run(binary, name, benches, toggles, out_dir, repetitions, shim):
    """Runs the benchmarks under callgrind, counting inside the toggled
    functions; returns the parsed counts and the JSON runs by benchmark."""
    stem = os.path.join(out_dir, name)
    command = ["valgrind", "--tool=callgrind", "--collect-atstart=no"]
    command += [f"--toggle-collect={t}" for t in toggles]
    command += [
        f"--callgrind-out-file={stem}.callgrind", binary,
        f"--benchmark_filter=^({'|'.join(benches)})$", "--benchmark_min_time=0",
        f"--benchmark_repetitions={repetitions}",
        f"--benchmark_out={stem}.json", "--benchmark_out_format=json",
    ]
    env = dict(os.environ)
    if shim:
        env["LD_PRELOAD"] = shim
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, check=False, env=env)
    if result.returncode != 0:
        raise RuntimeError(f"{name}: valgrind exited with {result.returncode}\n"
                           + result.stderr[-3000:])
    with open(f"{stem}.json", encoding="utf-8") as f:
        runs = [r for r in json.load(f)["benchmarks"] if r.get("run_type") == "iteration"]
    by_bench = {}
    for r in runs:
        if "error_message" in r:
            raise RuntimeError(f"{r['name']}: {r['error_message']}")
        by_bench.setdefault(r["name"], []).append(r)
    for bench in benches:
        if bench not in by_bench:
            raise RuntimeError(f"{bench}: the benchmark did not run")
    return parse_callgrind(f"{stem}.callgrind"), by_bench


def per_call(totals, signature, what):
    """Inclusive Ir per call of a function called only where counting is
    on (callgrind also counts the calls made where it is off)."""
    calls, ir = function_cost(totals, signature)
    if calls == 0:
        sys.exit(f"count_instructions: {what}: no call of {signature} was counted")
    return calls, ir / calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=3, help="valgrind runs at once")
    parser.add_argument("--frames", type=int, default=4,
                        help="stage frames counted (one a benchmark run)")
    parser.add_argument("--keep", help="keep callgrind's outputs in this folder")
    args = parser.parse_args()

    stage_bench = os.path.join(args.build, "bench", "stage_frame_bench")
    effect_bench = os.path.join(args.build, "bench", "effect_bench")
    for b in (stage_bench, effect_bench):
        if not os.access(b, os.X_OK):
            sys.exit(f"count_instructions: {b} is not built")

    out_dir = args.keep or tempfile.mkdtemp(prefix="qv-instructions-")
    os.makedirs(out_dir, exist_ok=True)
    shim = build_shim(out_dir)
    # The whole frame and the effects' share in one run: the stage world,
    # slow to build under valgrind, is built once for both.
    jobs = [("stage", stage_bench, ["BM_StageFrame", "BM_StageShareEffects"],
             ["*BM_StageFrame(*", "*BM_StageShareEffects(*"], args.frames)]
    jobs += [(label, effect_bench, [bench], ["*MeasuredFrame(*"], 1) for label, bench in PARTICLE_WORLDS]

    print(f"count_instructions: {len(jobs)} worlds under valgrind, {args.jobs} at a time "
          "(the stage world's set-up, playing 2048 effect instances, is the slow part)",
          file=sys.stderr, flush=True)
    results = {}
    failures = []
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(run, binary, label.replace(" ", "_"), benches, toggles, out_dir, reps,
                               shim): label
                   for label, binary, benches, toggles, reps in jobs}
        for future, label in futures.items():
            try:
                results[label] = future.result()
            except RuntimeError as e:
                failures.append(str(e))
    if failures:
        for f in failures:
            print(f"count_instructions: {f}", file=sys.stderr)
        sys.exit(1)

    print_table(table(results))
    if not args.keep:
        for name in os.listdir(out_dir):
            os.remove(os.path.join(out_dir, name))
        os.rmdir(out_dir)


def table(results):
    """(figure, unit, instructions, note) rows from each world's counts and
    runs."""
    rows = []
    totals, by_bench = results["stage"]

    def stage_share(bench):
        # Each run does one iteration, so the benchmark function's calls
        # are the frames.
        runs = by_bench[bench]
        frames = sum(r["iterations"] for r in runs)
        calls, ir = function_cost(totals, bench + "(")
        if calls != len(runs) or frames == 0:
            sys.exit(f"count_instructions: {bench} ran {calls} times for {len(runs)} runs")
        instances = int(runs[0].get("effect_instances", 0))
        if instances != STAGE_INSTANCES:
            sys.exit(f"count_instructions: the stage world plays {instances} effect instances, "
                     f"not {STAGE_INSTANCES}")
        return frames, ir

    frames, ir = stage_share("BM_StageFrame")
    rows.append(("stage frame (whole)", "per frame", ir / frames, ""))
    # The effects' share of the same world: the instances' update and both
    # draw passes (and the three model effects, a few thousand
    # instructions), divided by the instances.
    share_frames, share = stage_share("BM_StageShareEffects")
    rows.append(("effects' share", "per frame", share / share_frames, ""))
    rows.append(("effect instance", "per instance", share / share_frames / STAGE_INSTANCES,
                 f"{STAGE_INSTANCES} instances"))
    # Every counted frame, whole or share, updates the instances and runs
    # both passes once. callgrind's call counts would not do here: they
    # include the calls made while the world settled, uncounted.
    frames += share_frames
    for signature, label in (("EffMgrUpdate(", "  update"), ("EffMgrDrawPassMain(", "  main draw pass"),
                             ("EffMgrDrawPassSecond(", "  second draw pass")):
        _, cost = function_cost(totals, signature)
        if cost == 0:
            sys.exit(f"count_instructions: nothing of {signature} was counted")
        rows.append((label, "per instance", cost / frames / STAGE_INSTANCES, ""))

    for label, bench in PARTICLE_WORLDS:
        totals, by_bench = results[label]
        _, cost = per_call(totals, "MeasuredFrame(", bench)
        particles = int(by_bench[bench][-1].get("particles", 0))
        if particles <= 0:
            sys.exit(f"count_instructions: {bench} reported no particles")
        rows.append((label, "per particle", cost / particles, f"{particles} particles"))
    return rows


def print_table(rows):
    print(f"{'world':<24} {'instructions':>14}  {'':<13} {'over'}")
    for label, unit, value, note in rows:
        # The device-simulated particles cost the processor a fraction of
        # an instruction each.
        figure = f"{value:,.0f}" if value >= 100 else f"{value:.2f}"
        print(f"{label:<24} {figure:>14}  {unit:<13} {note}")


if __name__ == "__main__":
    main()
