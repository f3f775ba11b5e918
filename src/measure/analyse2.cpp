// The analysis pass: steps through every video sample of the source movie,
// captures each frame as RGB24 and measures it into its frame record.
#include "measure/measure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "runstate/runstate.h"
#include "measure/frame_metrics.h"
#include "movie/movie.h"

namespace {

// NTSC video, which the tool is made for: frames per second, with the
// difference from it that still counts as NTSC, and the frame sizes.
constexpr double kNtscRate = 29.97;
constexpr double kNtscRateTolerance = 0.1;
constexpr int kNtscWidth = 720;
constexpr int kNtscHeight = 486;
constexpr int kNtscDvHeight = 480;
// HD film transfers at 29.97 interlaced (HDCAM, ProRes masters) carry the
// same cadence.
constexpr int kHdWidth = 1920;
constexpr int kHdHeight = 1080;
// Progress marks: a number every 30 frames (about a second of video).
constexpr int kMarkPeriod = 30;

} // namespace

void analyse2(const sourcemovie &src, records &recs) {
    // Fewer than 2 samples leave nothing to find a cadence in and no output
    // frame rate to compute: refused before any output is made.
    if (src.gssampleCount < 2)
        failsource(src, "the movie has %d video samples, at least 2 are needed", src.gssampleCount);
    // Parameter warning: the tool is made for NTSC video, 29.97 fps at
    // 720 x 486 (or 720 x 480, as DV stores it), and its HD form at 1920 x
    // 1080; other movies are analysed
    // all the same. The warning says in words what is unusual. A rate that
    // is not a number does not set off the rate part (the comparison is
    // false).
    const bool oddrate = std::fabs(src.gsfps - kNtscRate) > kNtscRateTolerance;
    const bool ntscsize = src.gsmoxsize == kNtscWidth &&
                          (src.gsmoysize == kNtscHeight || src.gsmoysize == kNtscDvHeight);
    const bool hdsize = src.gsmoxsize == kHdWidth && src.gsmoysize == kHdHeight;
    const bool oddsize = !ntscsize && !hdsize;
    if (oddsize || oddrate) {
        std::printf("WARNING: movie has odd parameters:");
        if (oddsize)
            std::printf(" the picture is %d x %d, not NTSC's %d x %d (or %d x %d in DV)%s",
                        src.gsmoxsize, src.gsmoysize, kNtscWidth, kNtscHeight, kNtscWidth,
                        kNtscDvHeight, oddrate ? ";" : "");
        if (oddrate)
            std::printf(" the video runs at %.3f frames per second, not NTSC's 29.97", src.gsfps);
        std::printf("; the cadence is looked for all the same\n");
    }
    // Display duration of the source video in seconds.
    std::printf("INFO: total length found: %lf \n",
                double(src.gsduration) / double(src.gstimeScale));

    // Offscreen world that every capture draws into.
    const sourceworld world = mnewsourceworld(src, "analysis");
    const Rect rect = world.rect;
    PixMapHandle pixmap = world.pixmap;

    // Records and pull list: the sample count plus a margin of 500, so that
    // the arrays never grow during the pass.
    int capacity = src.gssampleCount + 500;
    recs.allocrecords(capacity, src.gssourcename);

    // The two frame buffers: the capture and the one before it.
    const framebuffer bufa = newframebuffer(src);
    const framebuffer bufb = bufa ? newframebuffer(src) : framebuffer(nullptr, &std::free);
    if (!bufa || !bufb)
        failsource(src,
                   "out of memory for two frame buffers of %zu bytes (%d x %d RGB) for the "
                   "analysis",
                   framebufferbytes(src), src.gsmoxsize, src.gsmoysize);
    unsigned char *cur = bufa.get();
    unsigned char *prev = nullptr;

    progressbegin("analysing", "analysis", src.gssampleCount, kMarkPeriod, " done analyzing\n");

    // Sample 0 is never captured: the first call seeks a sample that starts
    // strictly after time 0, so capture k is sample k and goes into record
    // k. The call that finds no further sample (duration 0) still leads to
    // one capture, into record numrx, which is not one of the run's frames.
    const OSType visual = VisualMediaCharacteristic;
    int count = 0;
    TimeValue steptime = 0;
    // A video that starts after time 0 (an empty first edit): sample 0 is
    // the one it starts with, and the stepping goes on from its time.
    int64_t shown = 0;
    TimeScale shownscale = 0;
    if (GetMovieVideoSampleStart(src.gsmo, 0, &shown, &shownscale) != noErr) {
        TimeValue firsttime = -1, firstduration = 0;
        GetMovieNextInterestingTime(src.gsmo, nextTimeMediaSample | nextTimeEdgeOK, 1, &visual, 0,
                                    0x00010000, &firsttime, &firstduration);
        if (firsttime > 0 && firstduration > 0) {
            steptime = firsttime;
            recs.rx[0].mt = firsttime;
        }
    }
    TimeValue reportedtime = 1;
    TimeValue reportedduration = 1;
    while (reportedduration != 0) {
        GetMovieNextInterestingTime(src.gsmo, nextTimeMediaSample, 1, &visual, steptime, 0x00010000,
                                    &reportedtime, &reportedduration);
        // The call that finds no sample reports no time to draw; that
        // capture, which no stage reads, takes the last sample again.
        loadframeintomem(src, reportedduration != 0 ? reportedtime : steptime, pixmap, rect, cur);
        steptime = reportedtime;
        count++;
        if (count >= capacity)
            failsource(src, "the video has more frames than its %d samples (frame %d)",
                       src.gssampleCount, count);
        recs.rx[count].mt = reportedtime;
        framerec &rec = recs.rx[count];
        // The frame's metrics, its field match and, from the second capture
        // on, its field differences, in one pass over the two frames.
        const framemeasures m = measureframe(cur, prev, src.gsmoxsize, src.gsmoysize);
        rec.xtoy = m.stats.xtoy;
        rec.avg = m.stats.avg;
        rec.matched = 1;
        rec.combown = m.combs.combown;
        rec.comb1prev = m.combs.comb1prev;
        rec.comb2prev = m.combs.comb2prev;
        if (prev) {
            rec.r1 = m.diffs.r1;
            rec.r2 = m.diffs.r2;
            rec.v = 1;
        }
        prev = cur;
        cur = cur == bufa.get() ? bufb.get() : bufa.get();
        progressstep(count, count);
    }
    recs.numrx = count;
    progressend();
}
