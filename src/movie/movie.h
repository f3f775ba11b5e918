// Movie input and output: the source movie, frame transfer between the
// toolbox and RGB24 buffers (packing from kernels/), and the output movie.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "kernels/field_order.h"
#include "movie/output_timing.h"
#include "runstate/runstate.h"
#include "toolbox/toolbox.h"

// The output movie of a conversion: what mopenoutmovie makes and the
// writers below take. It owns the movie (with its track and media), the
// cached sample description and the compressed-frame buffer, and gives them
// back when it goes; it moves but is never copied.
struct outputmovie {
    outputmovie() = default;
    outputmovie(const outputmovie &) = delete;
    outputmovie &operator=(const outputmovie &) = delete;
    outputmovie(outputmovie &&other) noexcept;
    outputmovie &operator=(outputmovie &&) = delete;
    ~outputmovie();

    // The output as the user named it and the temporary file the movie is
    // written to until it is renamed into place: the names its failure
    // lines give.
    std::string gsoutname;
    std::string gsotempname;
    Movie gsomo = nullptr;
    Track gsotrack = nullptr;
    Media gsomedia = nullptr;
    int16_t gssResRefNum = 0;
    FSSpec gsfs{};
    // The new video's sample duration and time scale, set when it is made.
    outputtiming outtiming;
    // With frame copies: the source's sample description, under which every
    // output sample goes (copied or compressed).
    SampleDescriptionHandle sourcedesc = nullptr;
    // With native frames: the buffer of their compressed bytes, its size.
    Handle nativedata = nullptr;
};

// Failure lines that name the file they concern, then the end of the run
// with status -1 (255): "Cadenzo: <source>: <text>" and "Cadenzo: <output>:
// <text>" (printf formats; the output as the user named it, its temporary
// file when no name was given).
[[noreturn]] void failsource(const sourcemovie &src, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void failoutput(const outputmovie &out, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The output movie could not be written: "Cadenzo: <output>: <what> (in its
// temporary file <temporary>): <the toolbox's words for err and its cause>".
[[noreturn]] void failoutputwrite(const outputmovie &out, const char *what, OSErr err);
// A codec for a failure line: its name and code, "MPEG-2 video ('m2v1')".
std::string codecname(OSType code);

// Opens and checks the source movie `path` and fills `src` with its
// description.
void mopenmovie(sourcemovie &src, const char *path);

// The source's codec type, with the field order and the 'colr' payload its
// sample description states kept in `src`; ends the process when the movie
// cannot be worked on (odd matrices, no video track, not exactly one sample
// description).
OSType mgetCodecType(sourcemovie &src, Movie movie);

// Frame rate of the movie's first enabled track with a video frame rate:
// sample count x media time scale / media display duration; 0 when there
// is no such track or media. Sets src.gssampleCount, gsduration,
// gstimeScale.
OSErr MovieGetStaticFrameRate(sourcemovie &src, Movie movie, double *rate);
void MovieGetVideoMediaAndMediaHandler(Movie movie, Media *media, MediaHandler *handler);
OSErr MediaGetStaticFrameRate(sourcemovie &src, Media media, double *rate);

// The offscreen world of the source's picture size that captures draw into
// and compressions read from, made current and cleared, its pixel map
// locked; `what` names the pass in the failure line ("Cadenzo: <source>:
// cannot make a picture buffer of W x H for the <what>: ..."), which ends
// the run when the world cannot be made. The value owns the world and
// disposes of it when it goes.
struct sourceworld {
    GWorldPtr world = nullptr;
    PixMapHandle pixmap = nullptr;
    Rect rect{};

    sourceworld() = default;
    sourceworld(const sourceworld &) = delete;
    sourceworld &operator=(const sourceworld &) = delete;
    sourceworld(sourceworld &&other) noexcept
        : world(other.world), pixmap(other.pixmap), rect(other.rect) {
        other.world = nullptr;
        other.pixmap = nullptr;
    }
    sourceworld &operator=(sourceworld &&) = delete;
    ~sourceworld() { DisposeGWorld(world); }
};
sourceworld mnewsourceworld(const sourcemovie &src, const char *what);

// An RGB24 frame of the source's picture size (3 bytes a pixel, rows
// without padding), as loadframeintomem fills it and saveframefrommem
// takes it; freed when the value goes.
using framebuffer = std::unique_ptr<unsigned char, decltype(&std::free)>;
// Its size in bytes.
size_t framebufferbytes(const sourcemovie &src);
// A new one; empty when the memory is not there (the caller's line says
// what it was for).
framebuffer newframebuffer(const sourcemovie &src);

// Draws the source frame at movie time `time` into the current world (the
// offscreen world of `pixmap`) and copies it into the RGB24 buffer `dest`;
// ends the process when there is no picture or no pixel map.
void loadframeintomem(const sourcemovie &src, int time, PixMapHandle pixmap, Rect rect,
                      unsigned char *dest);

// Copies the RGB24 buffer `pixels` into the world of `pixmap`, compresses it
// with the source's codec and appends it to the output video media as one
// sync sample of `duration` (truncated) units; ends the process on failure.
void saveframefrommem(const sourcemovie &src, outputmovie &out, double duration,
                      const unsigned char *pixels, Rect rect, PixMapHandle pixmap);

// Ends the run, naming the source and its codec, when no frame of the
// source's codec and size can be compressed (a codec Cadenzo only reads).
void mcheckcanwrite(const sourcemovie &src);

// mcheckcanwrite before the analysis: a code with no encoder gives one line
// that names it and the codecs written; another failure names the source's
// codec and the cause.
void mcheckwritable(const sourcemovie &src);

// Whether whole source frames can be taken into the output unchanged: every
// source sample decodes on its own, in the codec the output is compressed
// with. When so, every later output sample (copied or compressed) goes
// under the source's own sample description.
bool mbeginframecopies(const sourcemovie &src, outputmovie &out);

// Appends the source's compressed sample shown at movie time `time`,
// unchanged, to the output video media as one sync sample of `duration`
// (truncated) units; ends the process on failure. Only after
// mbeginframecopies() said yes.
void copyframe(const sourcemovie &src, outputmovie &out, int time, double duration);

// Whether the frames the output weaves can be built from the decoded
// source frames in the decoder's own pixel format and bit depth and
// compressed from that format (the codec's encoder takes it as it is),
// judged on the frame at movie time `time`. `rect` and `pixmap`: the frame
// size and a world for the size of the compressed samples.
bool mbeginnativeframes(const sourcemovie &src, outputmovie &out, int time, Rect rect,
                        PixMapHandle pixmap);

// After mbeginnativeframes() said yes: appends the source frame at `time`
// compressed from its own format, or the weave of mergefields (the later
// field of the frame at `firsttime` with the earlier one of `secondtime`)
// made in that format; one sync sample of `duration` (truncated) units.
void savenativeframe(const sourcemovie &src, outputmovie &out, int time, double duration);

// After the last frame: appends the samples that the encoder held back (one
// with a GOP gives a picture's sample with a later picture's), each an
// output frame long.
void mflushframes(const sourcemovie &src, outputmovie &out);
void savenativeweave(const sourcemovie &src, outputmovie &out, int firsttime, int secondtime,
                     fieldorder order, double duration);

// The field first in time under `order` of the source frame at `time`
// rebuilt into a frame, and the mix of the source frames at two times
// (`weight` the second's share), built and appended the same way.
void savenativefield(const sourcemovie &src, outputmovie &out, int time, fieldorder order,
                     double duration);
void savenativeblend(const sourcemovie &src, outputmovie &out, int firsttime, int secondtime,
                     double weight, double duration);

// Creates the output movie under `path` (its temporary file) with the
// source's content range, for the output the user named `outname`.
outputmovie mopenoutmovie(const sourcemovie &src, const char *path, const std::string &outname,
                          const records &recs, const detection &det);

// Media units of every sample of the new video track (its time scale is
// the one it was made with); 0 before mopenoutmovie made it.
TimeValue moutframeduration(const outputmovie &out);

// Finishes, writes and closes the output movie.
void mcloseoutmovie(outputmovie &out, const char *path, const detection &det);

// Source movie time (units of gsmo_time_scale) of the first and the last
// frame of the content range, det.gsfirst and det.gslast.
int mgetistart(const sourcemovie &src, const detection &det);
int mgetiend(const sourcemovie &src, const records &recs, const detection &det);

// With a 3:2 cadence: where on the source's timeline the film picture of
// the range's first pull-list entry truly begins, which the copied tracks
// (sound) start with. Negative when it began before the presentation.
sourcetime firstpicturestart(const sourcemovie &src, const records &recs, const detection &det);

// Whether the source's video carries its pulldown in repeat-field flags
// (soft telecine); says so in one line when it does.
bool msofttelecine(const sourcemovie &src);

// Soft telecine: every coded frame of the source is one film picture, taken
// whole and once (the pull list and the content range over every frame),
// and the video is converted.
void mtakecodedframes(records &recs, detection &det);

// With a 3:2 cadence: the timecode of the first kept source frame (the one
// the range's first entry starts with) counted as the converted video's:
// hours, minutes and seconds kept, the frames scaled to 24 a second (rounded
// down), non-drop. False when the source has no timecode that can be read.
bool firstframetimecode(const sourcemovie &src, const records &recs, const detection &det,
                        MovieTimeCode *tc);
