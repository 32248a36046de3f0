#!/bin/sh
# Speed of the trendknot search kernel on one default cohort's resampled
# intervals (k = 0..5, 5001 responses, one thread; bench/kernel_speed_bench.cpp):
#  1. the kernel against the kept reference kernel (TrendknotSearchReference),
#     in one run: target at least 2.5x faster;
#  2. the kernel (with the X'WY products) against the flop limit: the flops
#     of the best known algorithm at the rate of an Eigen matrix product built
#     for the kernel's vector path (AVX2 without FMA; AVX-512 with FMA, which
#     Eigen requires there): target at least 0.5 (within 2x of the limit).
#     The ratio at this build's product rate (SSE2) is printed too.
# Usage: bench/kernel_speed.sh
set -eu
cd "$(dirname "$0")/.."
cmake --build build/release -j 6 --target kernel_speed_bench gemm_rate_avx2 gemm_rate_avx512 >&2
out=$(mktemp "${TMPDIR:-/tmp}/tk-kernel-speed.XXXXXX")
trap 'rm -f "$out"' EXIT INT TERM
build/release/bench/kernel_speed_bench --benchmark_format=json >"$out"
avx2=$(build/release/bench/gemm_rate_avx2 | cut -d' ' -f1)
avx512=""
if grep -qw avx512f /proc/cpuinfo; then avx512=$(build/release/bench/gemm_rate_avx512 | cut -d' ' -f1); fi
python3 - "$out" "$avx2" "$avx512" "$(nproc)" <<'PEOF'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
avx2 = float(sys.argv[2])
avx512 = float(sys.argv[3]) if sys.argv[3] else None
path = ["best", "SSE2", "AVX2", "AVX-512"][int(b["path"])]
rate = {"SSE2": b["gemm_flops"], "AVX2": avx2, "AVX-512": avx512}[path]
measured = (b["kernel_ms"] + b["xwy_ms"]) / 1e3
print("nproc: %s; kernel path: %s" % (sys.argv[4], path))
print("six searches: kernel %.1f ms (SSE2 path %.1f ms, AVX2 path %.1f ms), reference %.1f ms; X'WY products %.1f ms"
      % (b["kernel_ms"], b["kernel_sse2_ms"], b["kernel_avx2_ms"], b["reference_ms"], b["xwy_ms"]))
print("flop limit: %.3g flops; product rate %.3g flop/s (SSE2 build), %.3g (AVX2), %s (AVX-512)"
      % (b["limit_flops"], b["gemm_flops"], avx2, "%.3g" % avx512 if avx512 else "n/a"))
print("default cohort vs flop limit at the SSE2 build's product rate: ratio %.2f"
      % (b["limit_flops"] / b["gemm_flops"] / measured))
print("default cohort, new kernel vs reference: ratio %.2f (target 2.5)" % b["ratio_vs_reference"])
print("default cohort vs flop limit: ratio %.2f (target 0.5)" % (b["limit_flops"] / rate / measured))
PEOF
