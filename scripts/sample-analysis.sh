#!/usr/bin/env bash
# Prints the demo's generated analysis file: 600 frames of a bottom field
# first 3:2 cadence. Under phase p, frame k sits at cycle position
# (k + p) mod 5; field 2 repeats at position 1, field 1 at 3. The phase
# changes at the cuts (frames 200 and 410). Frames 0-11 and 590-599 are
# black. The tests of the cadence page read it too.
set -euo pipefail
awk 'BEGIN {
    print "VERSION3"; print "sample.mov";
    srand(7); p = 2;
    for (k = 0; k < 600; k++) {
        if (k == 200) p = 4; if (k == 410) p = 1;
        pos = (k + p) % 5;
        black = (k < 12 || k >= 590);
        r1 = 6 + 4 * rand(); r2 = 6 + 4 * rand();
        if (pos == 3) r1 = 0.05 * rand();
        if (pos == 1) r2 = 0.05 * rand();
        if (k == 200 || k == 410) { r1 = 60; r2 = 61 }
        if (black) { r1 = 0; r2 = 0 }
        if (k == 12) { r1 = 40; r2 = 40 }
        avg = black ? 0 : 90 + 20 * rand();
        v = (k >= 2) ? 1 : 0;
        if (k == 0) { r1 = 0; r2 = 0; avg = 0 }
        printf "f:%d v:%d r1:%f r2:%f mt:%d xtoy: %f avg: %f\n", k, v, r1, r2, k * 1001, 0.8 + 0.2 * rand(), avg;
    }
}'
