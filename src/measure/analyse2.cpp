// The analysis pass: steps through every video sample of the source movie,
// captures each frame as RGB24 and measures it into its frame record.
#include "measure/measure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runstate/runstate.h"
#include "measure/frame_metrics.h"
#include "movie/movie.h"

namespace {

// The pass's world and frame buffers live until the process ends; kept here
// so that they stay reachable (nothing is freed before the end).
GWorldPtr world = nullptr;
unsigned char *bufa = nullptr;
unsigned char *bufb = nullptr;

} // namespace

void analyse2() {
    // Fewer than 2 samples leave nothing to find a cadence in and no output
    // frame rate to compute: refused before any output is made.
    if (gssampleCount < 2) {
        std::printf("ERROR: movie has %d video samples, at least 2 are needed\n", gssampleCount);
        std::fflush(stdout);
        std::exit(-1);
    }
    // Parameter warning: the tool is made for 29.97 fps at 720 x 486; other
    // movies are analysed all the same. A rate that is not a number does not
    // set off the rate part (the comparison is false).
    if (std::fabs(gsfps - 29.97) > 0.1 || gsmoxsize != 720 || gsmoysize != 486)
        std::printf("WARNING: movie has odd parameters => gsfps[29.97] gsfps-is: %lf  x[720] "
                    "x-is: %d y[486] y-is: %d\n",
                    gsfps, gsmoxsize, gsmoysize);
    // Display duration of the source video in seconds.
    std::printf("INFO: total length found: %lf \n", double(gsduration) / double(gstimeScale));

    // Offscreen world that every capture draws into. Its creation is not
    // checked here; a capture without a world fails with its own message.
    Rect rect{0, 0, short(gsmoysize), short(gsmoxsize)};
    QTNewGWorld(&world, k32ARGBPixelFormat, &rect, nullptr, nullptr, 0);
    PixMapHandle pixmap = GetGWorldPixMap(world);
    LockPixels(pixmap);
    SetGWorld(world, nullptr);
    EraseRect(&rect);

    // Records and pull list: the sample count plus a margin of 500, so that
    // the arrays never grow during the pass.
    int capacity = gssampleCount + 500;
    allocrecords(capacity);

    size_t bytes = size_t(gsmoxsize) * size_t(gsmoysize) * 3;
    bufa = static_cast<unsigned char *>(std::malloc(bytes));
    if (!bufa) {
        std::printf("unable to get memory1\n");
        std::fflush(stdout);
        std::exit(-1);
    }
    bufb = static_cast<unsigned char *>(std::malloc(bytes));
    if (!bufb) {
        std::printf("unable to get memory2\n");
        std::fflush(stdout);
        std::exit(-1);
    }
    unsigned char *cur = bufa;
    unsigned char *prev = nullptr;

    std::printf("analysing");
    std::fflush(stdout);

    // Sample 0 is never captured: the first call seeks a sample that starts
    // strictly after time 0, so capture k is sample k and goes into record
    // k. The call that finds no further sample (duration 0) still leads to
    // one capture, into record numrx, which is not one of the run's frames.
    const OSType visual = VisualMediaCharacteristic;
    int count = 0;
    TimeValue steptime = 0;
    TimeValue reportedtime = 1;
    TimeValue reportedduration = 1;
    while (reportedduration != 0) {
        GetMovieNextInterestingTime(gsmo, nextTimeMediaSample, 1, &visual, steptime, 0x00010000,
                                    &reportedtime, &reportedduration);
        // The call that finds no sample reports no time to draw; that
        // capture, which no stage reads, takes the last sample again.
        loadframeintomem(reportedduration != 0 ? reportedtime : steptime, pixmap, rect, cur);
        steptime = reportedtime;
        count++;
        if (count >= capacity) {
            std::printf("frame overrun at f: %d\n", count);
            std::fflush(stdout);
            std::exit(-1);
        }
        rx[count].mt = reportedtime;
        framerec &rec = rx[count];
        const framestats stats = frameanal(cur, gsmoxsize, gsmoysize);
        rec.xtoy = stats.xtoy;
        rec.avg = stats.avg;
        if (prev) {
            const fielddiffs d = ttdocompare2(cur, prev, gsmoxsize, gsmoysize);
            rec.r1 = d.r1;
            rec.r2 = d.r2;
            rec.v = 1;
        }
        prev = cur;
        cur = cur == bufa ? bufb : bufa;
        if (count % 30 == 0)
            std::printf("%d", count / 30);
        else
            std::printf(".");
        std::fflush(stdout);
    }
    numrx = count;
    std::printf(" done analyzing\n");
    std::fflush(stdout);
}
