#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30) from its seed corpus. A crash or sanitizer
# report fails the run and leaves the input in build-fuzz/findings/ (a unit
# that was only slow is kept there too, and noted).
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
    # A unit that took long in wall-clock time but within -timeout (the
    # machine busy or paused) leaves a slow-unit file: noted, not a finding.
    # Crashes, leaks, timeouts and running out of memory fail the run.
    for found in build-fuzz/findings/"$name"-*; do
        [ -e "$found" ] || continue
        case "$found" in
        build-fuzz/findings/"$name"-slow-unit-*)
            echo "note: $name had a slow unit, kept as $found" ;;
        *)
            echo "fuzz target $name found a failing input: $found"; exit 1 ;;
        esac
    done
done
echo "fuzzing passed"
