// The reconstruction pass: walks the pull list over the content range,
// builds every output frame from the source frames and fields its entry
// names, and appends it, compressed, to the new video media.
#include "reconstruct/reconstruct.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "runstate/runstate.h"
#include "movie/movie.h"
#include "kernels/field_ops.h"

namespace {

// Progress marks: a number every 24 entries (about a second of film); the
// numbers follow the entry index, not the frames written.
constexpr int kMarkPeriod = 24;

// An RGB24 frame buffer for the pass; ends the run when the memory is not
// there.
framebuffer passframebuffer(const sourcemovie &src) {
    framebuffer buf = newframebuffer(src);
    if (!buf)
        failsource(src,
                   "out of memory for a frame buffer of %zu bytes (%d x %d RGB) for the "
                   "reconstruction",
                   framebufferbytes(src), src.gsmoxsize, src.gsmoysize);
    return buf;
}

// The field order that rebuilds the later field of a frame: the other one.
fieldorder otherorder(fieldorder order) {
    return order == bottomfieldfirst ? topfieldfirst : bottomfieldfirst;
}

// One pass over the content range's entries. Each entry's frame is made one
// of three ways: the source's compressed sample taken over as it is
// (`copies`), built in the decoder's own format (`native`), or built from
// RGB frames in buf1, buf2 into buf3 and compressed from there.
struct reconstruction {
    const sourcemovie &src;
    outputmovie &out;
    const records &recs;
    const detection &det;
    sourceworld world;
    framebuffer buf1;
    framebuffer buf2;
    framebuffer buf3;
    // Every output sample lasts the same: 5/4 of a source frame, exactly.
    double duration = 0;
    bool copies = false;
    bool native = false;

    int mt(int frame) const { return recs.rx[frame].mt; }

    void load(int frame, const framebuffer &dest) {
        loadframeintomem(src, mt(frame), world.pixmap, world.rect, dest.get());
    }

    void savebuilt() { saveframefrommem(src, out, duration, buf3.get(), world.rect, world.pixmap); }

    // The frame a blend mixes with the frame it was made for: the next one,
    // unless that starts another scene or is no frame of the run; then the
    // frame itself, so that a blend never mixes two scenes.
    int blendpartner(int f) const {
        if (f + 1 > recs.numrx - 1 || recs.rx[f + 1].cut)
            return f;
        return f + 1;
    }

    // A codec that cannot be written is refused before the first frame,
    // unless every picture is a source frame taken over as it is.
    void checkcanwrite() const {
        for (int i = det.gsfirstpux; i <= det.gslastpux; i++) {
            const pullrec &p = recs.pux[i];
            if (!(copies && p.kind == pullframe && p.first == p.second)) {
                mcheckcanwrite(src);
                return;
            }
        }
    }

    // The frame the entry was made for and the next one. The share of the
    // next one follows the entry index `i`: 1.25 source frames per output
    // frame, fractional part 0, 0.25, 0.5 or 0.75 (exact in double).
    void blend(const pullrec &p, int i) {
        const double x = i * 30.0 / 24.0;
        const double weight = x - std::floor(x);
        const int partner = blendpartner(p.first);
        if (native) {
            if (partner == p.first)
                savenativeframe(src, out, mt(p.first), duration);
            else
                savenativeblend(src, out, mt(p.first), mt(partner), weight, duration);
            return;
        }
        if (partner == p.first) {
            // No frame to mix with: the frame itself.
            load(p.first, buf3);
        } else {
            load(p.first, buf1);
            load(partner, buf2);
            blendframes(weight, buf1.get(), buf2.get(), buf3.get(), src.gsmoxsize, src.gsmoysize);
        }
        savebuilt();
    }

    // One field of a frame rebuilt into a whole frame.
    void field(const pullrec &p) {
        const fieldorder order = p.laterfield ? otherorder(det.gsfieldorder) : det.gsfieldorder;
        if (native) {
            savenativefield(src, out, mt(p.first), order, duration);
            return;
        }
        load(p.first, buf2);
        expandfieldtoframe(buf2.get(), buf3.get(), src.gsmoxsize, src.gsmoysize, order);
        savebuilt();
    }

    // A whole frame, or the weave of two frames' fields; also an entry
    // never filled (pullunfilled), built as a frame.
    void frame(const pullrec &p) {
        if (copies && p.kind == pullframe && p.first == p.second) {
            // One source frame holds the picture in both fields.
            copyframe(src, out, mt(p.first), duration);
            return;
        }
        if (native && p.kind == pullframe) {
            if (p.first == p.second)
                savenativeframe(src, out, mt(p.first), duration);
            else
                savenativeweave(src, out, mt(p.first), mt(p.second), det.gsfieldorder, duration);
            return;
        }
        if (p.first == p.second) {
            load(p.first, buf3);
        } else {
            load(p.first, buf1);
            load(p.second, buf2);
            mergefields(buf1.get(), buf2.get(), buf3.get(), src.gsmoxsize, src.gsmoysize,
                        det.gsfieldorder);
        }
        savebuilt();
    }

    void entry(int i) {
        const pullrec &p = recs.pux[i];
        if (p.kind == pullblend)
            blend(p, i);
        else if (p.kind == pullfield)
            field(p);
        else
            frame(p);
        progressstep(i, i - det.gsfirstpux + 1);
    }
};

} // namespace

void readandwriteframes24(const sourcemovie &src, outputmovie &out, const records &recs,
                          const detection &det) {
    reconstruction pass{src,
                        out,
                        recs,
                        det,
                        mnewsourceworld(src, "reconstruction"),
                        passframebuffer(src),
                        passframebuffer(src),
                        passframebuffer(src)};
    pass.duration = double(moutframeduration(out));
    // Whole source frames go over unchanged where the source's samples
    // stand alone: no generation of loss, and no decoding or encoding.
    pass.copies = mbeginframecopies(src, out);
    pass.checkcanwrite();
    // Woven frames, fields rebuilt into frames and blends are built at the
    // source's own precision where its decoded format goes to the encoder as
    // it is; other sources go through RGB frames.
    pass.native = det.gslastpux >= det.gsfirstpux &&
                  mbeginnativeframes(src, out, pass.mt(recs.pux[det.gsfirstpux].first),
                                     pass.world.rect, pass.world.pixmap);

    progressbegin("processing", "reconstruction", det.gslastpux - det.gsfirstpux + 1, kMarkPeriod,
                  "done processing\n");
    for (int i = det.gsfirstpux; i <= det.gslastpux; i++)
        pass.entry(i);
    progressend();
}
