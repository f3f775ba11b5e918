// Helpers for the detection tests: fresh records and cadences built in the
// test, and stdout capture around a stage.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "detect/detect.h"
#include "runstate/runstate.h"

// n zeroed frame records (with the spare record past them, the least a run
// allocates) in `r`, and a fresh detection in `d`.
inline void freshrecords(records &r, int n) {
    r = records{};
    r.allocrecords(n + 1, "");
    r.numrx = n;
}
inline void freshrecords(records &r, detection &d, int n) {
    freshrecords(r, n);
    d = detection{};
}

// A field difference of a picture change inside a scene, varying from frame
// to frame (5..9.8), and of a repeated field (0.02..0.05).
inline double changediff(int i) {
    return 5 + double((i * 37) % 13) * 0.4;
}
inline double repeatdiff(int i) {
    return 0.02 + double((i * 11) % 7) * 0.005;
}

// Frames [from, to) of a clean bottom-field-first 3:2 cadence of phase p:
// frame k at cycle position (k + p) mod 5; field 2 repeats at position 1,
// field 1 two frames later at position 3. Every frame has content.
inline void telecine(records &r, int from, int to, int p) {
    for (int k = from; k < to; k++) {
        int q = ((k + p) % 5 + 5) % 5;
        r.rx[k].r1 = q == 3 ? repeatdiff(k) : changediff(k);
        r.rx[k].r2 = q == 1 ? repeatdiff(k + 3) : changediff(k + 5);
        r.rx[k].avg = 100;
        r.rx[k].xtoy = 1;
    }
}

// Runs moin(r, d, verbose) and returns its result; its output goes into `out`.
inline int runmoin(records &r, detection &d, int verbose, std::string &out) {
    testing::internal::CaptureStdout();
    int code = moin(r, d, verbose);
    out = testing::internal::GetCapturedStdout();
    return code;
}

// The records and the detection a test works on: fresh values for each
// test.
struct FreshRecords : testing::Test {
    records r;
    detection d;
};

// A phase sequence from runs: {{phase, length}, ...}.
inline std::vector<int> runs(std::initializer_list<std::pair<int, int>> parts) {
    std::vector<int> v;
    for (auto [phase, len] : parts)
        v.insert(v.end(), size_t(len), phase);
    return v;
}

// `len` frames of short runs (one or two frames) of phases other than the
// two given, so that no run is long and none joins its neighbours.
inline std::vector<int> shortruns(int len, int avoid1, int avoid2) {
    std::vector<int> v;
    int p = 0;
    while (int(v.size()) < len) {
        do
            p = (p + 1) % 5;
        while (p == avoid1 || p == avoid2);
        v.push_back(p);
        if (int(v.size()) < len && v.size() % 3 == 0)
            v.push_back(p);
    }
    return v;
}

inline std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto &p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// One phase field of frames 0..numrx-1.
inline std::vector<int> field(const records &r, int framerec::*f) {
    std::vector<int> v;
    for (int i = 0; i < r.numrx; i++)
        v.push_back(r.rx[i].*f);
    return v;
}

// Test names from the `name` of a table's cases: letters and digits kept,
// words run together.
struct CaseName {
    template <class T> std::string operator()(const testing::TestParamInfo<T> &info) const {
        std::string s;
        bool up = true;
        for (const char *p = info.param.name; *p; p++) {
            char c = *p;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                s += up && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
                up = false;
            } else {
                up = true;
            }
        }
        return s + "_" + std::to_string(info.index);
    }
};
