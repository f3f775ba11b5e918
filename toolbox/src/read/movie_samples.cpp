// The compressed samples of a movie's video track, as they are in the file:
// whether each one stands alone (decodes without any other sample), and its
// bytes, so that a new movie can take a sample over unchanged.
#include <algorithm>
#include <cerrno>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "read/movie_reader.h"
#include "toolbox/memory.h"
#include "toolbox/movie_queries.h"
#include "toolbox/movies.h"

int64_t DisplayIndexShownAt(const VideoDecoder *v, int64_t movieTime) {
    auto it = std::upper_bound(v->movieStart.begin(), v->movieStart.end(), movieTime);
    return it == v->movieStart.begin() ? 0 : (it - v->movieStart.begin()) - 1;
}

Boolean MovieVideoSamplesStandAlone(Movie theMovie) {
    VideoDecoder *v = MovieVideoDecoder(theMovie);
    if (!v)
        return false;
    const MovieReader &r = *theMovie->reader;
    if (v->streamIndex < 0 || unsigned(v->streamIndex) >= r.format->nb_streams)
        return false;
    // A codec whose every frame is coded on its own (uncompressed, ProRes,
    // DV, JPEG, ...): its samples need nothing from the others; the sample
    // description holds all a decoder needs besides the sample.
    // Also MPEG-2 and FFV1 whose every sample is a sync sample (IMX and
    // other intra-only masters: each sample an intra picture behind its own
    // sequence header; FFV1 keyframes, which start their contexts afresh).
    const AVCodecID id = r.format->streams[v->streamIndex]->codecpar->codec_id;
    const AVCodecDescriptor *d = avcodec_descriptor_get(id);
    if (!d || (!(d->props & AV_CODEC_PROP_INTRA_ONLY) && id != AV_CODEC_ID_MPEG2VIDEO &&
               id != AV_CODEC_ID_FFV1))
        return false;
    // Every sample a sync sample, shown in the order it is stored.
    for (size_t i = 0; i < v->samples.size(); i++)
        if (!v->samples[i].sync || v->decodeOfDisplay[i] != int32_t(i))
            return false;
    SetMoviesErrorInternal(noErr);
    return true;
}

const SampleEntry &SampleShownAt(const VideoDecoder *v, int64_t movieTime) {
    return v->samples[size_t(v->decodeOfDisplay[size_t(DisplayIndexShownAt(v, movieTime))])];
}

OSErr ReadVideoSample(Movie m, const SampleEntry &s, uint8_t *to) {
    // Read at its offset without moving the stream's position: the
    // read-ahead worker may be reading samples through the same file.
    const int fd = fileno(m->reader->file.get());
    uint32_t done = 0;
    while (done < s.size) {
        ssize_t n = pread(fd, to + done, s.size - done, off_t(s.offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ioErr;
        done += uint32_t(n);
    }
    return noErr;
}

OSErr GetMovieVideoSample(Movie theMovie, TimeValue time, Handle data, long *size) {
    if (!data || !size) {
        SetMoviesErrorInternal(paramErr);
        return paramErr;
    }
    *size = 0;
    VideoDecoder *v = MovieVideoDecoder(theMovie);
    if (!v)
        return GetMoviesError();
    const SampleEntry &s = SampleShownAt(v, time);
    SetHandleSize(data, Size(s.size));
    if (MemError() != noErr) {
        SetMoviesErrorInternal(memFullErr);
        return memFullErr;
    }
    const OSErr err = ReadVideoSample(theMovie, s, reinterpret_cast<uint8_t *>(*data));
    if (err == noErr)
        *size = long(s.size);
    SetMoviesErrorInternal(err);
    return err;
}
