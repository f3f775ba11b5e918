/*
 * Splits a range of rows between the caller and one worker thread, which is started at the first
 * large enough picture and then sleeps between jobs. Under lock_, a non-null job_ hands over the
 * lower half, and setting it back to null reports that half as finished.
 */
#include "common/row_halves.h"

#include <system_error>

RowHalves::~RowHalves() {
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> l(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void RowHalves::loop() {
    std::unique_lock<std::mutex> l(lock_);
    for (;;) {
        wake_.wait(l, [this] { return stop_ || job_; });
        if (stop_)
            return;
        const std::function<void(int, int)> *job = job_;
        const int first = first_, end = end_;
        l.unlock();
        (*job)(first, end);
        l.lock();
        // Cleared only after the work has returned, because run() may then return and its caller's
        // `work` may be gone.
        job_ = nullptr;
        done_.notify_one();
    }
}

void RowHalves::run(int rows, bool threaded, const std::function<void(int, int)> &work) {
    if (rows <= 0)
        return;
    if (threaded && rows >= 2 * kMinRows && !worker_.joinable()) {
        try {
            worker_ = std::thread(&RowHalves::loop, this);
        } catch (const std::system_error &) {
            // No thread: the caller does all of it.
        }
    }
    if (!threaded || rows < 2 * kMinRows || !worker_.joinable()) {
        work(0, rows);
        return;
    }
    // With 33 rows the caller takes 0 to 15 and the worker 16 to 32.
    const int split = rows / 2;
    {
        std::lock_guard<std::mutex> l(lock_);
        job_ = &work;
        first_ = split;
        end_ = rows;
    }
    wake_.notify_one();
    work(0, split);
    std::unique_lock<std::mutex> l(lock_);
    done_.wait(l, [this] { return job_ == nullptr; });
}
