#!/usr/bin/env python3
"""Turns in_process_bench's JSON output (--benchmark_out) into the tables of bench/README.md."""
import json
import sys


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        runs[b["name"]] = b
    return data["context"], runs


def ns(b):
    return b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]


def show_time(value):
    if value >= 1e6:
        return f"{value / 1e6:.2f} ms"
    if value >= 1e3:
        return f"{value / 1e3:.2f} µs"
    return f"{value:.0f} ns"


def main():
    context, runs = load(sys.argv[1])
    one = "/real_time/threads:1"
    print(f"Machine: {context.get('num_cpus')} cores; {context.get('date')}\n")
    print("| Operation | Blocking | ratio | allocs | Twin | ratio | allocs | Floor | activations |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name in sorted({k.split("/")[1] for k in runs if k.startswith("call/")}):
        call, twin, floor = runs[f"call/{name}{one}"], runs[f"twin/{name}{one}"], runs[f"floor/{name}{one}"]
        print(f"| {name} | {show_time(ns(call))} | {call['ratio']:.2f}× | {call['allocs']:.0f} | "
              f"{show_time(ns(twin))} | {twin['ratio']:.2f}× | {twin['allocs']:.0f} | {show_time(ns(floor))} | "
              f"{call['activations'] + twin['activations']:.0f} |")
    print("\n| Threads | IsCopied calls/s | speed-up | CPU per call | floor calls/s | floor speed-up | floor CPU |"
          " IsPackageInstalled calls/s | speed-up | floor speed-up |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    base = {k: runs[f"{k}{one}"]["items_per_second"] for k in
            ("call/IsCopied", "floor/IsCopied", "call/IsPackageInstalled", "floor/IsPackageInstalled")}
    for threads in (1, 2, 4, 8, 16):
        row = {k: runs[f"{k}/real_time/threads:{threads}"]["items_per_second"] for k in base}
        cpu = {k: runs[f"{k}/real_time/threads:{threads}"]["cpu_time"] for k in ("call/IsCopied", "floor/IsCopied")}
        print(f"| {threads} | {row['call/IsCopied'] / 1e6:.2f} M | {row['call/IsCopied'] / base['call/IsCopied']:.1f}× | "
              f"{cpu['call/IsCopied']:.0f} ns | "
              f"{row['floor/IsCopied'] / 1e6:.2f} M | {row['floor/IsCopied'] / base['floor/IsCopied']:.1f}× | "
              f"{cpu['floor/IsCopied']:.0f} ns | "
              f"{row['call/IsPackageInstalled'] / 1e6:.2f} M | "
              f"{row['call/IsPackageInstalled'] / base['call/IsPackageInstalled']:.1f}× | "
              f"{row['floor/IsPackageInstalled'] / base['floor/IsPackageInstalled']:.1f}× |")
    print("\n| Units | IsPackageInstalled, argument | floor | ratio | allocs |"
          " IsCopied, ignored members | floor | ratio | allocs |")
    print("|---|---|---|---|---|---|---|---|---|")
    for units in ("10", "1000", "100000", "1000000"):
        a, af = runs[f"argument/IsPackageInstalled/{units}/real_time"], runs[f"floor/argument/IsPackageInstalled/{units}/real_time"]
        i, i_f = runs[f"ignored/IsCopied/{units}/real_time"], runs[f"floor/ignored/IsCopied/{units}/real_time"]
        print(f"| {int(units):,} | {show_time(ns(a))} | {show_time(ns(af))} | {a['ratio']:.2f}× | {a['allocs']:.0f} | "
              f"{show_time(ns(i))} | {show_time(ns(i_f))} | {i['ratio']:.2f}× | {i['allocs']:.0f} |")


if __name__ == "__main__":
    main()
