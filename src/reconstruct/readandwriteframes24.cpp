// The reconstruction pass: walks the pull list over the content range,
// builds every output frame from the source frames and fields its entry
// names, and appends it, compressed, to the new video media.
#include "reconstruct/reconstruct.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "runstate/runstate.h"
#include "movie/movie.h"
#include "kernels/field_ops.h"

namespace {

// Progress marks: a number every 24 entries (about a second of film); the
// numbers follow the entry index, not the frames written.
constexpr int kMarkPeriod = 24;

// The pass's world and frame buffers live until the process ends; kept here
// so that they stay reachable (nothing is freed before the end).
GWorldPtr world = nullptr;
unsigned char *buf1 = nullptr;
unsigned char *buf2 = nullptr;
unsigned char *buf3 = nullptr;

[[noreturn]] void outofmemory(size_t bytes) {
    failsource("out of memory for a frame buffer of %zu bytes (%d x %d RGB) for the "
               "reconstruction",
               bytes, gsmoxsize, gsmoysize);
}

// The frame a blend mixes with the frame it was made for: the next one,
// unless that starts another scene or is no frame of the run; then the
// frame itself, so that a blend never mixes two scenes.
int blendpartner(const records &recs, int f) {
    if (f + 1 > recs.numrx - 1 || recs.rx[f + 1].cut)
        return f;
    return f + 1;
}

// The field order that rebuilds the later field of a frame: the other one.
fieldorder otherorder(fieldorder order) {
    return order == bottomfieldfirst ? topfieldfirst : bottomfieldfirst;
}

} // namespace

void readandwriteframes24(const records &recs, const detection &det) {
    Rect rect{0, 0, short(gsmoysize), short(gsmoxsize)};
    if (const OSErr err = QTNewGWorld(&world, k32ARGBPixelFormat, &rect, nullptr, nullptr, 0);
        err != noErr)
        failsource("cannot make a picture buffer of %d x %d for the reconstruction: %s", gsmoxsize,
                   gsmoysize, MoviesErrorText(err));
    PixMapHandle pixmap = GetGWorldPixMap(world);
    LockPixels(pixmap);
    SetGWorld(world, nullptr);
    EraseRect(&rect);

    size_t bytes = size_t(gsmoxsize) * size_t(gsmoysize) * 3;
    buf1 = static_cast<unsigned char *>(std::malloc(bytes));
    if (!buf1)
        outofmemory(bytes);
    buf2 = static_cast<unsigned char *>(std::malloc(bytes));
    if (!buf2)
        outofmemory(bytes);
    buf3 = static_cast<unsigned char *>(std::malloc(bytes));
    if (!buf3)
        outofmemory(bytes);

    // Every output sample lasts the same: 5/4 of a source frame, exactly.
    const TimeValue duration = moutframeduration();
    // Whole source frames go over unchanged where the source's samples
    // stand alone: no generation of loss, and no decoding or encoding.
    const bool copies = mbeginframecopies();
    // A codec that cannot be written is refused before the first frame,
    // unless every picture is a source frame taken over as it is.
    for (int i = det.gsfirstpux; i <= det.gslastpux; i++)
        if (!(copies && recs.pux[i].kind == pullframe && recs.pux[i].first == recs.pux[i].second)) {
            mcheckcanwrite();
            break;
        }
    // Woven frames, fields rebuilt into frames and blends are built at the
    // source's own precision where its decoded format goes to the encoder as
    // it is; other sources go through RGB frames.
    const bool native =
        det.gslastpux >= det.gsfirstpux &&
        mbeginnativeframes(recs.rx[recs.pux[det.gsfirstpux].first].mt, rect, pixmap);

    progressbegin("processing", "reconstruction", det.gslastpux - det.gsfirstpux + 1, kMarkPeriod,
                  "done processing\n");

    for (int i = det.gsfirstpux; i <= det.gslastpux; i++) {
        const pullrec &p = recs.pux[i];
        if (p.kind == pullblend) {
            // The frame the entry was made for and the next one. The share of
            // the next one follows the entry index: 1.25 source frames per
            // output frame, fractional part 0, 0.25, 0.5 or 0.75 (exact in
            // double).
            double x = i * 30.0 / 24.0;
            const double weight = x - std::floor(x);
            const int partner = blendpartner(recs, p.first);
            if (native) {
                if (partner == p.first)
                    savenativeframe(recs.rx[p.first].mt, double(duration));
                else
                    savenativeblend(recs.rx[p.first].mt, recs.rx[partner].mt, weight,
                                    double(duration));
                progressstep(i, i - det.gsfirstpux + 1);
                continue;
            }
            if (partner == p.first) {
                // No frame to mix with: the frame itself.
                loadframeintomem(recs.rx[p.first].mt, pixmap, rect, buf3);
            } else {
                loadframeintomem(recs.rx[p.first].mt, pixmap, rect, buf1);
                loadframeintomem(recs.rx[partner].mt, pixmap, rect, buf2);
                blendframes(weight, buf1, buf2, buf3, gsmoxsize, gsmoysize);
            }
        } else if (native && p.kind == pullfield) {
            savenativefield(recs.rx[p.first].mt,
                            p.laterfield ? otherorder(det.gsfieldorder) : det.gsfieldorder,
                            double(duration));
            progressstep(i, i - det.gsfirstpux + 1);
            continue;
        } else if (p.kind == pullfield) {
            loadframeintomem(recs.rx[p.first].mt, pixmap, rect, buf2);
            expandfieldtoframe(buf2, buf3, gsmoxsize, gsmoysize,
                               p.laterfield ? otherorder(det.gsfieldorder) : det.gsfieldorder);
        } else if (copies && p.kind == pullframe && p.first == p.second) {
            // One source frame holds the picture in both fields.
            copyframe(recs.rx[p.first].mt, double(duration));
            progressstep(i, i - det.gsfirstpux + 1);
            continue;
        } else if (native && p.kind == pullframe) {
            if (p.first == p.second)
                savenativeframe(recs.rx[p.first].mt, double(duration));
            else
                savenativeweave(recs.rx[p.first].mt, recs.rx[p.second].mt, det.gsfieldorder,
                                double(duration));
            progressstep(i, i - det.gsfirstpux + 1);
            continue;
        } else { // pullframe, and pullunfilled for an entry never filled
            if (p.first == p.second) {
                loadframeintomem(recs.rx[p.first].mt, pixmap, rect, buf3);
            } else {
                loadframeintomem(recs.rx[p.first].mt, pixmap, rect, buf1);
                loadframeintomem(recs.rx[p.second].mt, pixmap, rect, buf2);
                mergefields(buf1, buf2, buf3, gsmoxsize, gsmoysize, det.gsfieldorder);
            }
        }

        saveframefrommem(double(duration), buf3, rect, pixmap);

        progressstep(i, i - det.gsfirstpux + 1);
    }
    progressend();
}
