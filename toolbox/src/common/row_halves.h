// Work on the rows of a picture in two halves at once: the lower half on a
// thread of its own, kept between pictures, the upper half on the caller's.
// For work whose rows are independent of each other (each output row reads
// its own input row alone), so that the bytes do not depend on the split.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class RowHalves {
  public:
    RowHalves() = default;
    RowHalves(const RowHalves &) = delete;
    RowHalves &operator=(const RowHalves &) = delete;
    ~RowHalves(); // ends the thread

    // Calls work(first, end) on rows [0, rows) in two ranges, the lower one
    // on the thread, and returns when both are done. One range, on the
    // caller's thread, when `threaded` is false, rows < 2 * kMinRows, or no
    // thread can be started. One caller at a time.
    void run(int rows, bool threaded, const std::function<void(int, int)> &work);

    // Fewer rows than this a half are not worth the hand-over.
    static constexpr int kMinRows = 16;

  private:
    void loop();

    std::thread worker_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)> *job_ = nullptr; // set while the lower half is due
    int first_ = 0, end_ = 0;
    bool stop_ = false;
};
