#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them; any report fails the run. Then builds the tests that drive the
# toolbox's own threads (label "threads": the read-ahead worker, the ProRes
# halves) with ThreadSanitizer and runs them; any report in our code fails
# the run (scripts/tsan.supp leaves out only what lies inside FFmpeg;
# scripts/lsan.supp only memory x265 never frees).
# The batch tests (label "batch") run the Python batch script over whole
# conversions, whose paths the end-to-end tests already run here: they run
# in the main build only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build-asan -DCADENZO_WERROR=ON -DCADENZO_SANITIZE=ON -DCADENZO_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug
(
    cd build-asan
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS="suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0" \
        ctest --output-on-failure -j2 -LE batch
)

# ThreadSanitizer: only the threaded tests' targets, at -O1 (line tables are
# enough for the reports' stacks). Left out are the cases where no thread of
# ours runs and FFmpeg works for long (the joins at every split, the movies
# that are no movies), and repeats of a path already covered (the larger
# ProRes picture; stepping through DV and JPEG movies, which meet the
# read-ahead as the ProRes, H.264 and '2vuy' ones do).
cmake -S . -B build-tsan -G Ninja -DCADENZO_WERROR=ON -DCADENZO_TSAN=ON -DCADENZO_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" \
    >/dev/null
cmake --build build-tsan --target threaded_tests
skip='ProresHalvesJoin\.EverySplit|ProresHalvesCompress\..*/1280x720|MovieReadBadInput\.'
skip+='|SteppingAndDrawingMatchFfmpeg/(dv|jpeg)'
cd build-tsan
TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/../scripts/tsan.supp" \
    ctest --output-on-failure -j2 -L threads -E "$skip"
