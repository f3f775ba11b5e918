// Movie input and output: the source movie, frame transfer between the
// toolbox and RGB24 buffers (packing from kernels/), and the output movie.
#pragma once

#include <string>

#include "kernels/field_order.h"
#include "runstate/runstate.h"
#include "toolbox/toolbox.h"

// Failure lines that name the file they concern, then the end of the run
// with status -1 (255): "Cadenzo: <source>: <text>" and "Cadenzo: <output>:
// <text>" (printf formats; the output as the user named it, its temporary
// file before the driver set that name).
[[noreturn]] void failsource(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void failoutput(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The output movie could not be written: "Cadenzo: <output>: <what> (in its
// temporary file <temporary>): <the toolbox's words for err and its cause>".
[[noreturn]] void failoutputwrite(const char *what, OSErr err);
// A codec for a failure line: its name and code, "MPEG-2 video ('m2v1')".
std::string codecname(OSType code);

// Opens and checks the source movie and fills the source run state.
void mopenmovie(const char *path);

// The source's codec type; ends the process when the movie cannot be worked
// on (odd matrices, no video track, not exactly one sample description).
OSType mgetCodecType(Movie movie);

// Frame rate of the movie's first enabled track with a video frame rate:
// sample count x media time scale / media display duration; 0 when there
// is no such track or media. Sets gssampleCount, gsduration, gstimeScale.
OSErr MovieGetStaticFrameRate(Movie movie, double *rate);
void MovieGetVideoMediaAndMediaHandler(Movie movie, Media *media, MediaHandler *handler);
OSErr MediaGetStaticFrameRate(Media media, double *rate);

// Draws the source frame at movie time `time` into the current world (the
// offscreen world of `pixmap`) and copies it into the RGB24 buffer `dest`;
// ends the process when there is no picture or no pixel map.
void loadframeintomem(int time, PixMapHandle pixmap, Rect rect, unsigned char *dest);

// Copies the RGB24 buffer into the world of `pixmap`, compresses it with the
// source's codec and appends it to the output video media as one sync sample
// of `duration` (truncated) units; ends the process on failure.
void saveframefrommem(double duration, const unsigned char *src, Rect rect, PixMapHandle pixmap);

// Ends the run, naming the source and its codec, when no frame of the
// source's codec and size can be compressed (a codec Cadenzo only reads).
void mcheckcanwrite();

// Whether whole source frames can be taken into the output unchanged: every
// source sample decodes on its own, in the codec the output is compressed
// with. When so, every later output sample (copied or compressed) goes
// under the source's own sample description.
bool mbeginframecopies();

// Appends the source's compressed sample shown at movie time `time`,
// unchanged, to the output video media as one sync sample of `duration`
// (truncated) units; ends the process on failure. Only after
// mbeginframecopies() said yes.
void copyframe(int time, double duration);

// Whether the frames the output weaves can be built from the decoded
// source frames in the decoder's own pixel format and bit depth and
// compressed from that format (the codec's encoder takes it as it is),
// judged on the frame at movie time `time`. `rect` and `pixmap`: the frame
// size and a world for the size of the compressed samples.
bool mbeginnativeframes(int time, Rect rect, PixMapHandle pixmap);

// After mbeginnativeframes() said yes: appends the source frame at `time`
// compressed from its own format, or the weave of mergefields (the later
// field of the frame at `firsttime` with the earlier one of `secondtime`)
// made in that format; one sync sample of `duration` (truncated) units.
void savenativeframe(int time, double duration);
void savenativeweave(int firsttime, int secondtime, fieldorder order, double duration);
// The field first in time under `order` of the source frame at `time`
// rebuilt into a frame, and the mix of the source frames at two times
// (`weight` the second's share), built and appended the same way.
void savenativefield(int time, fieldorder order, double duration);
void savenativeblend(int firsttime, int secondtime, double weight, double duration);

// Creates the output movie under `path` with the source's content range.
void mopenoutmovie(const char *path, const records &recs, const detection &det);

// Media units of every sample of the new video track (its time scale is
// the one it was made with); 0 before mopenoutmovie made it.
TimeValue moutframeduration();

// Finishes, writes and closes the output movie.
void mcloseoutmovie(const char *path, const detection &det);

// Source movie time (units of gsmo_time_scale) of the first and the last
// frame of the content range, gsfirst and gslast.
int mgetistart(const detection &det);
int mgetiend(const records &recs, const detection &det);
