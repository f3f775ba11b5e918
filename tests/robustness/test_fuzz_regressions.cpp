// Replays the inputs kept from fuzzing (fuzz/regressions/<name>/*) and the
// seed corpora (fuzz/corpus/<name>/*) through the fuzz targets' own entry
// points, so that the normal and the sanitizer test runs cover every finding.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "entries/analysis_file.h"
#include "entries/args.h"
#include "entries/atom_container.h"
#include "entries/detection.h"
#include "entries/movie_atom.h"
#include "entries/movie_open.h"
#include "entries/prores_frame.h"
#include "support/atom_edit.h"

namespace {

namespace fs = std::filesystem;

struct Target {
    const char *name;
    std::function<void(const uint8_t *, size_t)> entry;
};

void PrintTo(const Target &t, std::ostream *os) {
    *os << t.name;
}

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, EndCleanly) {
    const Target &t = GetParam();
    int replayed = 0;
    for (const char *kind : {"regressions", "corpus"}) {
        fs::path dir = fs::path(CADENZO_SOURCE_DIR) / "fuzz" / kind / t.name;
        if (!fs::is_directory(dir))
            continue;
        for (const auto &entry : fs::directory_iterator(dir)) {
            SCOPED_TRACE(entry.path().string());
            Bytes b = readbytes(entry.path().string());
            // The dump prints every atom; keep the test's output readable.
            ::testing::internal::CaptureStdout();
            t.entry(b.data(), b.size());
            ::testing::internal::GetCapturedStdout();
            replayed++;
        }
    }
    // Every target has its seeds in the repository.
    EXPECT_GT(replayed, 0) << t.name;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FuzzInputs,
    ::testing::Values(Target{"analysis_file", fuzzanalysisfile},
                      Target{"movie_atom", fuzzmovieatom}, Target{"movie_open", fuzzmovieopen},
                      Target{"atom_container", fuzzatomcontainer}, Target{"args", fuzzargs},
                      Target{"prores_frame", fuzzproresframe}, Target{"detection", fuzzdetection}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
