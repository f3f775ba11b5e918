// New tracks and media: making them, adding samples while the media is
// edited, and placing the media into its track. Sample bytes go to an
// unnamed spool file beside the movie's file; the written movie copies them
// from there (movie_mux.cpp).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "movies/call_result.h"
#include "read/movie_reader.h"
#include "toolbox/memory.h"
#include "toolbox/movie_edit.h"
#include "toolbox/movies.h"
#include "write/movie_writer.h"
#include "write/packet_feed.h"

namespace {

// Writes all of [data, data + size) at `offset`, retrying short writes.
bool writeAll(int fd, const char *data, int64_t size, int64_t offset) {
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size_t(std::min<int64_t>(size, 1 << 30)), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // nothing written, and the system says no why
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

} // namespace

OSErr OpenMediaSpoolInternal(MediaEdit *edit, const std::string &directory) {
    if (edit->spoolFd >= 0)
        return noErr;
#ifdef O_TMPFILE
    edit->spoolFd = open(directory.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
#endif
    if (edit->spoolFd < 0) {
        // File systems without unnamed files: a unique name, removed at once.
        std::string name = directory + "/.spool_XXXXXX";
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        int fd = mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0)
            return ErrnoFailureInternal(errno);
        unlink(buf.data());
        edit->spoolFd = fd;
    }
    return noErr;
}

void MediaEditDeleter::operator()(MediaEdit *e) const {
    if (e && e->spoolFd >= 0)
        close(e->spoolFd);
    if (e)
        for (const MediaSourceFile &f : e->sourceFiles)
            close(f.fd);
    delete e;
}

void DisposeMovieTrack(Track theTrack) {
    if (!theTrack || !theTrack->movie) {
        MoviesCallResult(invalidTrack);
        return;
    }
    auto &tracks = theTrack->movie->tracks;
    auto it = std::find_if(tracks.begin(), tracks.end(),
                           [theTrack](const auto &t) { return t.get() == theTrack; });
    if (it == tracks.end()) {
        MoviesCallResult(invalidTrack);
        return;
    }
    // The read-ahead worker may be converting a picture of this track.
    if (theTrack->movie->reader && theTrack->movie->reader->video)
        WaitReadAhead(theTrack->movie->reader->video.get());
    tracks.erase(it); // frees the track, its media and any spool
    MoviesCallResult(noErr);
}

Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, ShortFixed trackVolume) {
    if (!theMovie || width < 0 || height < 0) {
        MoviesCallResult(theMovie ? paramErr : invalidMovie);
        return nullptr;
    }
    auto track = std::make_unique<TrackRecord>();
    track->movie = theMovie;
    track->width = width;
    track->height = height;
    track->volume = trackVolume;
    for (int i = 0; i < 3; i++)
        track->matrix.matrix[i][i] = i == 2 ? 0x40000000 : 0x00010000;
    Track t = track.get();
    theMovie->tracks.push_back(std::move(track));
    MoviesCallResult(noErr);
    return t;
}

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                    OSType /*dataRefType*/) {
    if (!theTrack) {
        MoviesCallResult(invalidTrack);
        return nullptr;
    }
    // Samples are only ever kept in the movie's own file: a data reference
    // to another file would make the written movie depend on it.
    if (dataRef || timeScale <= 0 || theTrack->media) {
        MoviesCallResult(paramErr);
        return nullptr;
    }
    auto media = std::make_unique<MediaRecord>();
    media->track = theTrack;
    media->mediaType = mediaType;
    media->timeScale = timeScale;
    media->edit.reset(new MediaEdit);
    theTrack->media = std::move(media);
    MoviesCallResult(noErr);
    return theTrack->media.get();
}

OSErr BeginMediaEdits(Media theMedia) {
    if (!theMedia || !theMedia->edit || !theMedia->track || !theMedia->track->movie)
        return MoviesCallResult(invalidMedia);
    MovieRecord *movie = theMedia->track->movie;
    std::string dir = movie->writer ? movie->writer->directory : DirectoryOfInternal(movie->path);
    OSErr err = OpenMediaSpoolInternal(theMedia->edit.get(), dir);
    if (err != noErr)
        return MoviesCallResult(err);
    theMedia->edit->editing = true;
    return MoviesCallResult(noErr);
}

OSErr EndMediaEdits(Media theMedia) {
    if (!theMedia || !theMedia->edit)
        return MoviesCallResult(invalidMedia);
    theMedia->edit->editing = false;
    return MoviesCallResult(noErr);
}

namespace {

// What every added sample must satisfy: a media being edited, a sane
// duration, and the media's one description (the first one given; a later
// one must describe the same kind of sample: format and, for video, frame
// size). paramErr, invalidMedia, invalidDuration or noErr.
OSErr checkSample(Media theMedia, TimeValue durationPerSample,
                  SampleDescriptionHandle sampleDescriptionH, long numberOfSamples) {
    if (!theMedia || !theMedia->edit)
        return invalidMedia;
    MediaEdit *e = theMedia->edit.get();
    if (!e->editing)
        return paramErr; // samples are added only between Begin- and EndMediaEdits
    if (numberOfSamples < 1 || durationPerSample < 0)
        return paramErr;
    if (int64_t(durationPerSample) * numberOfSamples > INT32_MAX)
        return invalidDuration;
    if (sampleDescriptionH && *sampleDescriptionH) {
        const SampleDescription *d = *sampleDescriptionH;
        Size have = GetHandleSize(reinterpret_cast<Handle>(sampleDescriptionH));
        if (d->descSize < int32_t(sizeof(SampleDescription)) || d->descSize > have)
            return paramErr;
        if (e->description.empty()) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(d);
            e->description.assign(bytes, bytes + d->descSize);
        } else {
            const auto *first = reinterpret_cast<const SampleDescription *>(e->description.data());
            if (first->dataFormat != d->dataFormat)
                return paramErr;
            if (theMedia->mediaType == FOUR_CHAR_CODE("vide") &&
                d->descSize >= int32_t(sizeof(ImageDescription)) &&
                e->description.size() >= sizeof(ImageDescription)) {
                const auto *a = reinterpret_cast<const ImageDescription *>(first);
                const auto *b = reinterpret_cast<const ImageDescription *>(d);
                if (a->width != b->width || a->height != b->height)
                    return paramErr;
            }
        }
    } else if (e->description.empty()) {
        return paramErr; // the first sample must say what it is
    }
    return noErr;
}

// Notes a checked sample in the media's index and its times.
void appendSample(Media theMedia, SpooledSample s, TimeValue *sampleTime) {
    MediaEdit *e = theMedia->edit.get();
    e->samples.push_back(s);
    if (sampleTime)
        *sampleTime = TimeValue(std::min<int64_t>(e->duration, INT32_MAX));
    e->duration += int64_t(s.duration) * s.count;
    theMedia->sampleCount += s.count;
    theMedia->displayDuration = e->duration;
    theMedia->sampleDescriptionCount = 1;
    theMedia->dataFormat =
        reinterpret_cast<const SampleDescription *>(e->description.data())->dataFormat;
}

// The index of `fd`'s file among the media's source files, taken in with a
// descriptor of its own the first time; -1 with errno set on failure.
int sourceFileIndex(MediaEdit *e, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    for (size_t i = 0; i < e->sourceFiles.size(); i++)
        if (e->sourceFiles[i].device == uint64_t(st.st_dev) &&
            e->sourceFiles[i].inode == uint64_t(st.st_ino))
            return int(i);
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return -1;
    e->sourceFiles.push_back({own, uint64_t(st.st_dev), uint64_t(st.st_ino)});
    return int(e->sourceFiles.size() - 1);
}

} // namespace

OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                     TimeValue durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long numberOfSamples, short sampleFlags, TimeValue *sampleTime) {
    return AddMediaSampleShownAfter(theMedia, dataIn, inOffset, size, durationPerSample, 0,
                                    sampleDescriptionH, numberOfSamples, sampleFlags, sampleTime);
}

OSErr AddMediaSampleShownAfter(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                               TimeValue durationPerSample, TimeValue displayOffset,
                               SampleDescriptionHandle sampleDescriptionH, long numberOfSamples,
                               short sampleFlags, TimeValue *sampleTime) {
    if (displayOffset < 0)
        return MoviesCallResult(paramErr);
    if (theMedia && theMedia->edit && theMedia->edit->editing &&
        (!dataIn || !*dataIn || inOffset < 0 || size > (unsigned long)LONG_MAX ||
         inOffset + long(size) > GetHandleSize(dataIn)))
        return MoviesCallResult(paramErr);
    if (OSErr err = checkSample(theMedia, durationPerSample, sampleDescriptionH, numberOfSamples))
        return MoviesCallResult(err);
    MediaEdit *e = theMedia->edit.get();
    if (!writeAll(e->spoolFd, *dataIn + inOffset, int64_t(size), e->spoolSize))
        return MoviesCallResult(ErrnoFailureInternal(errno));
    SpooledSample s;
    s.offset = e->spoolSize;
    s.size = int64_t(size);
    s.duration = durationPerSample;
    s.count = int32_t(numberOfSamples);
    s.displayOffset = displayOffset;
    s.sync = (sampleFlags & 1) == 0; // mediaSampleNotSync is bit 0
    e->spoolSize += int64_t(size);
    appendSample(theMedia, s, sampleTime);
    return MoviesCallResult(noErr);
}

OSErr AddMediaSampleFromMovie(Media theMedia, Movie source, TimeValue time,
                              TimeValue durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH, short sampleFlags) {
    if (!source || !source->reader || !source->reader->file)
        return MoviesCallResult(invalidMovie);
    VideoDecoder *v = MovieVideoDecoder(source);
    if (!v)
        return GetMoviesError();
    if (OSErr err = checkSample(theMedia, durationPerSample, sampleDescriptionH, 1))
        return MoviesCallResult(err);
    const SampleEntry &entry = SampleShownAt(v, time);
    MediaEdit *e = theMedia->edit.get();
    const int file = sourceFileIndex(e, fileno(source->reader->file.get()));
    if (file < 0)
        return MoviesCallResult(ErrnoFailureInternal(errno));
    SpooledSample s;
    s.offset = int64_t(entry.offset);
    s.size = int64_t(entry.size);
    s.file = file;
    s.duration = durationPerSample;
    s.sync = (sampleFlags & 1) == 0;
    appendSample(theMedia, s, nullptr);
    return MoviesCallResult(noErr);
}

TimeValue GetMediaDuration(Media theMedia) {
    if (!theMedia) {
        MoviesCallResult(invalidMedia);
        return 0;
    }
    int64_t d = theMedia->edit ? theMedia->edit->duration : theMedia->displayDuration;
    MoviesCallResult(noErr);
    return TimeValue(std::min<int64_t>(d, INT32_MAX));
}

OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate) {
    if (!theTrack || !theTrack->media)
        return MoviesCallResult(invalidTrack);
    MediaEdit *e = theTrack->media->edit.get();
    if (!e)
        return MoviesCallResult(paramErr); // only new media are placed here
    if (trackStart < 0 || mediaTime < 0 || mediaDuration < 0 ||
        int64_t(mediaTime) + mediaDuration > e->duration)
        return MoviesCallResult(invalidTime);
    if (mediaRate != 0x00010000)
        return MoviesCallResult(paramErr); // the written file plays every media at rate 1.0
    if (e->placed)
        return MoviesCallResult(paramErr); // one placement per media
    e->placed = true;
    e->trackStart = trackStart;
    e->mediaTime = mediaTime;
    e->mediaDuration = mediaDuration;
    return MoviesCallResult(noErr);
}

void SetMediaTimeScale(Media theMedia, TimeScale scale) {
    if (!theMedia || scale <= 0) {
        MoviesCallResult(theMedia ? paramErr : invalidMedia);
        return;
    }
    // A new media keeps its samples' durations as numbers, now counted in
    // the new units; a copied media is rescaled to them when it is written.
    if (!theMedia->edit && theMedia->timeScale > 0)
        theMedia->displayDuration = av_rescale(theMedia->displayDuration, scale,
                                               theMedia->timeScale); // to the nearest unit
    theMedia->timeScale = scale;
    MoviesCallResult(noErr);
}

namespace {

// The samples of a new media, read back from its spool one at a time.
class SpoolFeed final : public PacketFeed {
  public:
    SpoolFeed(const MediaEdit *edit, TimeScale scale, int outIndex, int64_t trackStart)
        : e_(edit), tb_{1, scale}, out_(outIndex), trackStart_(trackStart) {
        if (e_->placed) {
            from_ = e_->mediaTime;
            to_ = e_->mediaTime + e_->mediaDuration;
        } else {
            to_ = e_->duration;
        }
        // Samples with display offsets: the media's time is the display
        // time less the least display delay, so that the first picture
        // shows at media time 0 (the first sample's decode time is then
        // before it, which the muxer meets with an edit).
        int64_t t = 0;
        for (const SpooledSample &s : e_->samples) {
            delay_ = std::min(delay_, t + s.displayOffset);
            t += int64_t(s.duration) * s.count;
        }
        if (e_->samples.empty())
            delay_ = 0;
    }

    AVRational timeBase(int) const override { return tb_; }

    int next(AVPacket *pkt) override {
        while (i_ < e_->samples.size()) {
            const SpooledSample &s = e_->samples[i_++];
            const int64_t decode = t_ - delay_;
            const int64_t start = decode + s.displayOffset; // shown then
            int64_t length = int64_t(s.duration) * s.count;
            t_ += length;
            // The samples shown from inside the placed part of the media.
            if (start < from_ || start >= to_)
                continue;
            int ret = av_new_packet(pkt, int(s.size));
            if (ret < 0)
                return ret;
            const int fd = s.file < 0 ? e_->spoolFd : e_->sourceFiles[size_t(s.file)].fd;
            int64_t done = 0;
            while (done < s.size) {
                ssize_t n =
                    pread(fd, pkt->data + done, size_t(s.size - done), off_t(s.offset + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    av_packet_unref(pkt);
                    return AVERROR(EIO);
                }
                done += n;
            }
            pkt->stream_index = out_;
            pkt->pts = trackStart_ + (start - from_);
            pkt->dts = trackStart_ + (decode - from_);
            pkt->duration = length;
            if (s.sync)
                pkt->flags |= AV_PKT_FLAG_KEY;
            return 1;
        }
        return 0;
    }

  private:
    const MediaEdit *e_;
    AVRational tb_;
    int out_;
    int64_t trackStart_;
    int64_t from_ = 0, to_ = 0;
    size_t i_ = 0;
    int64_t t_ = 0; // decode time of the next sample, media units from the first's
    // Media units from the first sample's decode time to the first picture's
    // display: 0 unless samples have display offsets.
    int64_t delay_ = INT64_MAX;
};

} // namespace

std::unique_ptr<PacketFeed> NewSpoolFeedInternal(const MediaEdit *edit, TimeScale mediaScale,
                                                 int outIndex, int64_t trackStart) {
    return std::make_unique<SpoolFeed>(edit, mediaScale, outIndex, trackStart);
}
