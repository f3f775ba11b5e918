#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30) from its seed corpus. A crash or sanitizer
# report fails the run and leaves the input in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds="${FUZZ_SECONDS:-30}"
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCADENZO_FUZZ=ON -DCADENZO_TESTS=OFF \
    -DCADENZO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p build-fuzz/findings
for exe in build-fuzz/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe"); name=${name#fuzz_}
    work="build-fuzz/corpus/$name"
    mkdir -p "$work"
    echo "fuzzing $name for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1 "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=10 -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=1 \
        "$work" "fuzz/corpus/$name" 2>&1 | grep -E '^(stat::number_of_executed_units|==|SUMMARY)|ERROR' || true
    if ls build-fuzz/findings/"$name"-* >/dev/null 2>&1; then
        echo "fuzz target $name found a failing input"; exit 1
    fi
done
echo "fuzzing passed"
