// The rows of a picture in two halves: every row once, the lower half on a
// thread of the helper's own (kept from one picture to the next) where it
// may have one and the picture is tall enough, all on the caller's thread
// otherwise.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/row_halves.h"

namespace {

TEST(RowHalves, EveryRowOnceAndTheLowerHalfOnItsThread) {
    constexpr int kMin = RowHalves::kMinRows;
    const struct {
        int rows;
        bool threaded;
        bool split; // two ranges, the lower on the helper's thread
    } cases[] = {
        {0, true, false},       {1, true, false},           {2 * kMin - 1, true, false},
        {2 * kMin, true, true}, {2 * kMin + 1, true, true}, {486, true, true},
        {486, false, false},    {1080, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.threaded ? " threaded" : " on one thread"));
        RowHalves halves;
        // Many pictures in a row through the same helper.
        for (int round = 0; round < 50; round++) {
            std::mutex lock;
            std::vector<int> seen(size_t(c.rows), 0);
            std::vector<std::pair<int, int>> ranges;
            std::vector<std::thread::id> threads;
            halves.run(c.rows, c.threaded, [&](int first, int end) {
                std::lock_guard<std::mutex> l(lock);
                ranges.emplace_back(first, end);
                threads.push_back(std::this_thread::get_id());
                for (int y = first; y < end; y++)
                    seen[size_t(y)]++;
            });
            for (int y = 0; y < c.rows; y++)
                ASSERT_EQ(seen[size_t(y)], 1) << "row " << y << ", round " << round;
            if (c.rows == 0) {
                EXPECT_TRUE(ranges.empty());
                continue;
            }
            ASSERT_EQ(ranges.size(), c.split ? 2u : 1u) << "round " << round;
            for (size_t i = 0; i < ranges.size(); i++) {
                const bool lower = ranges[i].first > 0;
                EXPECT_EQ(threads[i] != std::this_thread::get_id(), lower) << "round " << round;
                if (lower) {
                    EXPECT_EQ(ranges[i].first, c.rows / 2);
                }
            }
        }
    }
}

} // namespace
