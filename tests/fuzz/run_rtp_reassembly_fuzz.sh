#!/usr/bin/env bash
# Builds the RTP reassembly libFuzzer target with clang in build-fuzz/ and runs it for a
# bounded time (default 60 s): ./tests/fuzz/run_rtp_reassembly_fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" --target rtp_reassembly_fuzzer -j4
mkdir -p "$root/build-fuzz/corpus/rtp_reassembly"
"$root/build-fuzz/tests/fuzz/rtp_reassembly_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -print_final_stats=1 "$root/build-fuzz/corpus/rtp_reassembly"
