// Timecode: what a source's timecode track says of a time of its timeline,
// and the start timecode of a new video, which the muxing writes as a
// timecode track of its own (movie_mux.cpp).
#include "toolbox/movie_timecode.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/timecode.h>
}

#include "common/file_input.h"
#include "movies/call_result.h"
#include "movies/movie_internal.h"
#include "toolbox/movie_queries.h"

namespace {

// FFmpeg keeps four-character codes with the first character in the low byte.
constexpr uint32_t kTmcdTag = MKTAG('t', 'm', 'c', 'd');

// Timecodes count up to 24 hours; frames per second that a timecode
// track's sample description holds in one byte.
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
constexpr int kMaxFramesPerSecond = 255;

// The timecode track the movie's video refers to (the demuxer gives the
// video stream the timecode of the track its 'tref' names), else the first
// timecode track: the stream and the timecode of its first sample.
const AVStream *timecodeStream(const AVFormatContext *ctx, std::string *first) {
    std::string videoCode;
    for (unsigned i = 0; i < ctx->nb_streams && videoCode.empty(); i++) {
        const AVStream *st = ctx->streams[i];
        const AVDictionaryEntry *e = av_dict_get(st->metadata, "timecode", nullptr, 0);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && e)
            videoCode = e->value;
    }
    const AVStream *chosen = nullptr;
    for (unsigned i = 0; i < ctx->nb_streams; i++) {
        const AVStream *st = ctx->streams[i];
        const AVDictionaryEntry *e = av_dict_get(st->metadata, "timecode", nullptr, 0);
        if (st->codecpar->codec_tag != kTmcdTag || !e)
            continue;
        if (!chosen || (videoCode == e->value && *first != videoCode)) {
            chosen = st;
            *first = e->value;
        }
    }
    return chosen;
}

} // namespace

OSErr GetMovieTimeCodeAt(Movie theMovie, int64_t time, TimeScale scale, MovieTimeCode *tc) {
    if (!theMovie || theMovie->path.empty())
        return MoviesCallResult(invalidMovie);
    if (!tc || scale <= 0)
        return MoviesCallResult(paramErr);
    InputContextPtr in;
    if (OpenFileInputInternal(theMovie->path, nullptr, &in) < 0)
        return MoviesCallResult(paramErr);
    std::string first;
    const AVStream *st = timecodeStream(in.get(), &first);
    if (!st || st->avg_frame_rate.num <= 0 || st->avg_frame_rate.den <= 0)
        return MoviesCallResult(paramErr);
    AVTimecode code;
    if (av_timecode_init_from_string(&code, st->avg_frame_rate, first.c_str(), nullptr) < 0)
        return MoviesCallResult(paramErr);
    // Whole timecode frames from the track's start to `time`: the track
    // starts at start_time (units of its time base), a frame lasts
    // 1 / avg_frame_rate second.
    const AVRational tb = st->time_base;
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const __int128 num =
        (__int128(time) * tb.den - __int128(start) * tb.num * scale) * st->avg_frame_rate.num;
    const __int128 den = __int128(scale) * tb.den * st->avg_frame_rate.den;
    const int64_t elapsed = num > 0 ? int64_t(num / den) : 0;
    char text[AV_TIMECODE_STR_SIZE];
    av_timecode_make_string(&code, text, int(elapsed));
    int h = 0, m = 0, s = 0, f = 0;
    char separator = 0;
    if (std::sscanf(text, "%d:%d:%d%c%d", &h, &m, &s, &separator, &f) != 5)
        return MoviesCallResult(paramErr);
    tc->hours = short(h % kHoursPerDay);
    tc->minutes = short(m);
    tc->seconds = short(s);
    tc->frames = short(f);
    tc->framesPerSecond = short(code.fps);
    tc->dropFrame = (code.flags & AV_TIMECODE_FLAG_DROPFRAME) != 0;
    return MoviesCallResult(noErr);
}

namespace {

// Characters of "hh:mm:ss:ff" with every field at its widest "-32768" and
// the terminating zero.
constexpr size_t kTimeCodeTextSize = 4 * 6 + 3 + 1;

} // namespace

OSErr SetTrackStartTimeCode(Track theTrack, const MovieTimeCode *tc) {
    if (!theTrack)
        return MoviesCallResult(invalidTrack);
    if (!tc || !theTrack->media || theTrack->media->mediaType != VideoMediaType ||
        !theTrack->media->edit)
        return MoviesCallResult(paramErr);
    if (tc->framesPerSecond <= 0 || tc->framesPerSecond > kMaxFramesPerSecond || tc->hours < 0 ||
        tc->hours >= kHoursPerDay || tc->minutes < 0 || tc->minutes >= kMinutesPerHour ||
        tc->seconds < 0 || tc->seconds >= kSecondsPerMinute || tc->frames < 0 ||
        tc->frames >= tc->framesPerSecond)
        return MoviesCallResult(paramErr);
    // Room for four fields of any value their type holds (a sign and five
    // digits each) and the separators: the checks above keep the text to
    // 11 characters, but the compiler sizes the buffer by the types.
    char text[kTimeCodeTextSize];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", tc->hours, tc->minutes, tc->seconds,
                  tc->dropFrame ? ';' : ':', tc->frames);
    theTrack->startTimeCode = text;
    return MoviesCallResult(noErr);
}
