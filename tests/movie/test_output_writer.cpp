// The toolbox's writing side on movies made by ffmpeg: segment copies of
// every track (PCM cut to the sample, compressed sound at packets with an
// edit list, timecode moved on), new video media with their samples, the
// written file judged by ffprobe/ffmpeg, and the calls' failures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/movie_check.h"
#include "toolbox/toolbox.h"

namespace {

// Builds new movies with the toolbox from sources made by ffmpeg, writes them to a scratch folder
// and has ffprobe and ffmpeg read them back. The usual path is openmovie for the source,
// createfile for the target, the editing calls, writefile, and then checks on the closed file. The
// fixture fills the shared source paths for the suite and the folder path for each test. The last
// two tests look at error codes instead. W and H must agree with size=64x48 in the ffmpeg
// commands, because frame sizes are counted from them.
constexpr int W = 64, H = 48;

std::string g_dir;
std::string g_pcm; // 2vuy video 30000/1001, 48 kHz stereo PCM, timecode 01:00:00:00
std::string g_aac; // the same with AAC sound

std::string slurp(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Gives null when the path cannot be converted, the file cannot be opened or no movie can be made
// from it. The file is closed before returning, so the caller has only the movie to dispose of.
Movie openmovie(const std::string &path) {
    FSSpec fileSpec;
    if (NativePathNameToFSSpec(path.c_str(), &fileSpec, 0) != noErr)
        return nullptr;
    short ref = 0;
    if (OpenMovieFile(&fileSpec, &ref, fsRdPerm) != noErr)
        return nullptr;
    Movie m = nullptr;
    short resid = 0;
    NewMovieFromFile(&m, ref, &resid, nullptr, newMovieActive, nullptr);
    CloseMovieFile(ref);
    return m;
}

struct NewFile {
    short ref = 0;
    Movie movie = nullptr;
    OSErr err = noErr;
};

// The outcome is kept in err rather than checked here, so that a test can expect a failure. A
// caller must look at err before it uses movie or ref. By default an existing file of that name is
// replaced.
NewFile createfile(const std::string &path, long flags = createMovieFileDeleteCurFile) {
    NewFile f;
    FSSpec fileSpec;
    NativePathNameToFSSpec(path.c_str(), &fileSpec, 0);
    f.err = CreateMovieFile(&fileSpec, FOUR_CHAR_CODE("TVOD"), smCurrentScript, flags, &f.ref,
                            &f.movie);
    return f;
}

// Asks for the movie header to go into the data fork, which makes the result an ordinary single
// file that ffmpeg can read. The file is closed even when the write fails, but the movie stays the
// caller's to dispose of.
OSErr writefile(NewFile &f) {
    short resid = movieInDataForkResID;
    OSErr err = AddMovieResource(f.movie, f.ref, &resid, nullptr);
    CloseMovieFile(f.ref);
    return err;
}

// A 2vuy image description for W x H frames.
Handle uyvydescription() {
    Handle h = NewHandleClear(kImageDescriptionFixedSize);
    auto *d = reinterpret_cast<ImageDescription *>(*h);
    d->idSize = int32_t(kImageDescriptionFixedSize);
    d->cType = FOUR_CHAR_CODE("2vuy");
    d->width = W;
    d->height = H;
    d->hRes = d->vRes = 72 << 16;
    // 2vuy takes two bytes for each pixel, so a frame is 64 * 48 * 2 = 6144 bytes. The tests use
    // the same product for their sample buffers.
    d->dataSize = W * H * 2;
    d->frameCount = 1;
    d->depth = 24;
    d->clutID = -1;
    return h;
}

// The source paths are set once for the whole suite, while g_dir is named after the running test,
// so outputs of different tests do not meet. EnterMovies comes first because the tests call the
// toolbox directly.
class OutputWriter : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        EnterMovies();
        const std::string video = "-f lavfi -i testsrc2=size=64x48:rate=30000/1001:duration=2 ";
        g_pcm = makeonce("pcm.mov", video + "-f lavfi -i sine=frequency=300:sample_rate=48000:"
                                            "duration=2 -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy "
                                            "-c:a pcm_s16le -ac 2 -timecode 01:00:00:00");
        // Unlike the PCM movie, this one is made without -timecode and without -ac 2, so its sound
        // keeps the single channel of the sine source.
        g_aac = makeonce("aac.mov", video + "-f lavfi -i sine=frequency=300:sample_rate=48000:"
                                            "duration=2 -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy "
                                            "-c:a aac -b:a 96k");
    }
    void SetUp() override {
        // An empty path means the source could not be made. A fatal failure in SetUp keeps the
        // test body from running, so no test goes on without its sources.
        ASSERT_FALSE(g_pcm.empty());
        ASSERT_FALSE(g_aac.empty());
        g_dir = scratchdir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(g_dir.empty());
    }
};

// Movie time units of `seconds` in the movie's own scale.
TimeValue at(Movie m, double seconds) {
    return TimeValue(seconds * GetMovieTimeScale(m) + 0.5);
}

TEST_F(OutputWriter, SegmentCopyKeepsEveryTrackOverTheRangeAndCutsPcmToTheSample) {
    Movie src = openmovie(g_pcm);
    ASSERT_NE(src, nullptr);
    std::string out = g_dir + "/segment.mov";
    NewFile f = createfile(out);
    ASSERT_EQ(f.err, noErr);
    // The fourth argument is a length, not an end: from 0.5 s for 1.0 s covers 0.5 s to 1.5 s of
    // the source. The last argument places it at time 0 of the new movie.
    ASSERT_EQ(InsertMovieSegment(src, f.movie, at(src, 0.5), at(src, 1.0), 0), noErr);
    EXPECT_EQ(GetMovieTrackCount(f.movie), 3);
    ASSERT_EQ(writefile(f), noErr);

    EXPECT_EQ(readwarnings(out), "");
    std::string streams = probe(out, "stream=codec_type,codec_tag_string");
    EXPECT_EQ(streams, "codec_type=video\ncodec_tag_string=2vuy\ncodec_type=audio\n"
                       "codec_tag_string=sowt\ncodec_type=data\ncodec_tag_string=tmcd\n");

    // PCM: exactly the source's samples 24000 to 71999 of each channel.
    std::vector<int16_t> a = decodeaudio(out, 2), s = decodeaudio(g_pcm, 2);
    ASSERT_EQ(a.size(), size_t(48000 * 2));
    ASSERT_GE(s.size(), size_t(72000 * 2));
    // The vectors hold one value per channel, so the source is entered at 24000 * 2 values, and
    // the length in bytes is twice the count of 16-bit values.
    EXPECT_EQ(std::memcmp(a.data(), s.data() + 24000 * 2, a.size() * 2), 0);

    // Video: the frames shown from 0.5 s to 1.5 s, each the source's own
    // bytes. Frame 14 (0.467 s to 0.501 s) is on screen at the start for
    // under a millisecond; FFmpeg's reading may leave it out.
    std::string v = decodevideo(out, "uyvy422"), sv = decodevideo(g_pcm, "uyvy422");
    const size_t fb = W * H * 2;
    // Frames 15 to 44 make 30. Frame 14, if it is read, makes 31.
    ASSERT_GE(v.size(), fb * 30);
    EXPECT_LE(v.size(), fb * 31);
    // Finds out which source frame the output begins with, so the loop below can compare the rest
    // in step. If neither 14 nor 15 fits, the comparison of frame 0 fails.
    size_t first = v.compare(0, fb, sv, 14 * fb, fb) == 0 ? 14 : 15;
    for (size_t k = 0; k < v.size() / fb; k++)
        EXPECT_EQ(v.compare(k * fb, fb, sv, (first + k) * fb, fb), 0) << "frame " << k;
    double vdur = std::atof(probevalue(probe(out, "stream=duration", "v:0"), "duration").c_str());
    // The allowance is a little more than one frame of 1001/30000 s, about 0.033 s, which covers
    // the sliver of frame 14.
    EXPECT_NEAR(vdur, 1.0, 0.04);

    // The timecode moves on to the range's start: 0.5 s is frame 14.
    EXPECT_EQ(probevalue(probe(out, "stream_tags=timecode", "d:0"), "TAG:timecode"), "01:00:00:14");
    DisposeMovie(f.movie);
    DisposeMovie(src);
}

TEST_F(OutputWriter, CompressedSoundIsCopiedWholePacketsAndPlaysFromTheRangeStart) {
    Movie src = openmovie(g_aac);
    ASSERT_NE(src, nullptr);
    std::string out = g_dir + "/aac_segment.mov";
    NewFile f = createfile(out);
    ASSERT_EQ(f.err, noErr);
    // 0.51 s is sample 24480, or 23.9 packets of 1024, so the range starts inside a packet. Whole
    // packets can only be copied from an earlier point, and the edit list has to skip the surplus.
    ASSERT_EQ(InsertMovieSegment(src, f.movie, at(src, 0.51), at(src, 1.0), 0), noErr);
    ASSERT_EQ(writefile(f), noErr);
    EXPECT_EQ(readwarnings(out), "");
    EXPECT_EQ(probevalue(probe(out, "stream=codec_name", "a:0"), "codec_name"), "aac");
    // Not re-encoded: the written packets are the source's, byte for byte.
    std::string pk = runcommand("ffmpeg -v error -i " + shellquote(out) +
                                " -map 0:a -c copy -f framemd5 - 2>/dev/null | grep -v '^#' | "
                                "cut -d, -f6")
                         .out;
    std::string spk = runcommand("ffmpeg -v error -i " + shellquote(g_aac) +
                                 " -map 0:a -c copy -f framemd5 - 2>/dev/null | grep -v '^#' | "
                                 "cut -d, -f6")
                          .out;
    // Needed before the search below: an empty string is found in every string, so without this
    // check a failed ffmpeg run would pass.
    ASSERT_FALSE(pk.empty());
    EXPECT_NE(spk.find(pk.substr(0, pk.find('\n'))), std::string::npos);
    // The edit list starts playback at the range's start: the decoded sound
    // lasts the range, to within one packet of 1024 samples.
    std::vector<int16_t> a = decodeaudio(out);
    EXPECT_NEAR(double(a.size()), 48000.0, 1024.0);
    DisposeMovie(f.movie);
    DisposeMovie(src);
}

// The sound and timecode are copied from the source, but the video track is thrown away and built
// again from samples in memory. Both kinds of media must then play from the one written file.
TEST_F(OutputWriter, NewVideoMediaHoldsItsSamplesAndTheFileNeedsNoOtherFile) {
    // A source that is removed once the new movie is written: the movie must
    // hold every sample it plays.
    std::string copy = g_dir + "/gone.mov";
    ASSERT_EQ(runcommand("cp " + shellquote(g_pcm) + " " + shellquote(copy)).status, 0);
    Movie src = openmovie(copy);
    ASSERT_NE(src, nullptr);
    std::string out = g_dir + "/newmedia.mov";
    NewFile f = createfile(out);
    ASSERT_EQ(f.err, noErr);
    ASSERT_EQ(InsertMovieSegment(src, f.movie, 0, at(src, 1.0), 0), noErr);
    // Track indexes start at 1 and close up when a track is disposed of, so n moves on only past a
    // track that is kept. Stepping every time would skip the track after a removed one.
    for (long n = 1; n <= GetMovieTrackCount(f.movie);) {
        Track t = GetMovieIndTrack(f.movie, n);
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(t), &type, nullptr, nullptr);
        if (type == VideoMediaType)
            DisposeMovieTrack(t);
        else
            n++;
    }
    EXPECT_EQ(GetMovieTrackCount(f.movie), 2);

    // Track sizes are 16.16 fixed-point numbers, hence the shift by 16. The call returns the
    // track, so its error has to be fetched with GetMoviesError.
    Track track = NewMovieTrack(f.movie, W << 16, H << 16, 0);
    ASSERT_EQ(GetMoviesError(), noErr);
    Media media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
    ASSERT_EQ(GetMoviesError(), noErr);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    Handle desc = uyvydescription();
    Handle data = NewHandle(W * H * 2);
    // 24 frames of 1251 or 1252 units (30000/24 * 1.001 = 1251.25).
    const int durations[4] = {1251, 1251, 1251, 1252};
    for (int k = 0; k < 24; k++) {
        // Each frame is filled with a value of its own, from 16 for the first to 200 for the last,
        // so a lost or misplaced frame shows up after decoding.
        std::memset(*data, 16 + 8 * k, size_t(W * H * 2));
        TimeValue when = -1;
        ASSERT_EQ(AddMediaSample(media, data, 0, W * H * 2, durations[k % 4],
                                 reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, &when),
                  noErr);
        // Four frames last 1251 * 3 + 1252 = 5005 units, one more than 4 * 1251, so k / 4 counts
        // the extra units so far. Frame 4 starts at 5005.
        EXPECT_EQ(when, 1251 * k + k / 4);
    }
    ASSERT_EQ(EndMediaEdits(media), noErr);
    // Six groups of four frames: 6 * 5005 = 30030 units, which at 30000 per second is the 1.001 s
    // ffprobe must report below.
    EXPECT_EQ(GetMediaDuration(media), 30030);
    EXPECT_EQ(GetMediaSampleCount(media), 24);
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), 0x00010000), noErr);
    ASSERT_EQ(writefile(f), noErr);
    DisposeHandle(desc);
    DisposeHandle(data);
    DisposeMovie(f.movie);
    DisposeMovie(src);
    // The source goes before anything is read back, so a sample that was only referred to and not
    // copied would make the checks below fail.
    ASSERT_EQ(unlink(copy.c_str()), 0);

    EXPECT_EQ(readwarnings(out), "");
    std::string v = probe(out, "stream=codec_tag_string,field_order,nb_frames,duration", "v");
    EXPECT_EQ(probevalue(v, "codec_tag_string"), "2vuy");
    EXPECT_EQ(probevalue(v, "field_order"), "progressive");
    EXPECT_EQ(probevalue(v, "nb_frames"), "24");
    EXPECT_EQ(probevalue(v, "duration"), "1.001000");
    std::string frames = decodevideo(out, "uyvy422");
    ASSERT_EQ(frames.size(), size_t(24 * W * H * 2));
    for (int k = 0; k < 24; k++)
        EXPECT_EQ(frames[size_t(k) * W * H * 2], char(16 + 8 * k)) << "frame " << k;
    // The frame times keep the durations given: no drift, no rounding.
    std::vector<double> t = frametimes(out);
    ASSERT_EQ(t.size(), 24u);
    EXPECT_NEAR(t[23], (1251.0 * 23 + 5) / 30000.0, 1e-6);
    EXPECT_EQ(decodeaudio(out).size(), 48000u);
}

TEST_F(OutputWriter, SamplesTakenFromAMovieAreItsOwnBytesBesideAddedOnes) {
    // The source is disposed of and its file removed before the new movie
    // is written: the samples taken from it must still be its bytes.
    std::string copy = g_dir + "/source.mov";
    ASSERT_EQ(runcommand("cp " + shellquote(g_pcm) + " " + shellquote(copy)).status, 0);
    // Decoded now because the copy is deleted before the comparison at the end.
    const std::string sourceFrames = decodevideo(copy, "uyvy422");
    const size_t frameBytes = size_t(W * H * 2);
    ASSERT_GE(sourceFrames.size(), 8 * frameBytes);
    Movie src = openmovie(copy);
    ASSERT_NE(src, nullptr);
    std::string out = g_dir + "/taken.mov";
    NewFile f = createfile(out);
    ASSERT_EQ(f.err, noErr);
    Track track = NewMovieTrack(f.movie, W << 16, H << 16, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 24000, nullptr, 0);
    ASSERT_EQ(GetMoviesError(), noErr);
    auto desc = reinterpret_cast<SampleDescriptionHandle>(uyvydescription());
    // The middle of source frame i, in movie time.
    auto frameTime = [&](int i) { return at(src, (i + 0.5) * 1001.0 / 30000.0); };
    EXPECT_EQ(AddMediaSampleFromMovie(media, src, frameTime(5), 1001, desc, 0), paramErr)
        << "taken before BeginMediaEdits";
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    EXPECT_EQ(AddMediaSampleFromMovie(media, nullptr, 0, 1001, desc, 0), invalidMovie);
    EXPECT_EQ(AddMediaSampleFromMovie(media, src, frameTime(5), -1, desc, 0), paramErr);
    Handle data = NewHandle(Size(frameBytes));
    std::memset(*data, 0x5a, frameBytes);
    // Taken, added, taken, the first one again.
    ASSERT_EQ(AddMediaSampleFromMovie(media, src, frameTime(5), 1001, desc, 0), noErr);
    ASSERT_EQ(AddMediaSample(media, data, 0, frameBytes, 1001, desc, 1, 0, nullptr), noErr);
    // A null description is accepted when the sample is taken from a movie. AddMediaSample refuses
    // one with paramErr, as the last test shows.
    ASSERT_EQ(AddMediaSampleFromMovie(media, src, frameTime(0), 1001, nullptr, 0), noErr);
    ASSERT_EQ(AddMediaSampleFromMovie(media, src, frameTime(5), 1001, desc, 0), noErr);
    ASSERT_EQ(EndMediaEdits(media), noErr);
    // The three refused calls above must have added nothing, and the frame taken twice counts as
    // two samples.
    EXPECT_EQ(GetMediaSampleCount(media), 4);
    EXPECT_EQ(GetMediaDuration(media), 4 * 1001);
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), 0x00010000), noErr);
    DisposeMovie(src);
    ASSERT_EQ(unlink(copy.c_str()), 0);
    ASSERT_EQ(writefile(f), noErr);
    DisposeMovie(f.movie);
    DisposeHandle(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));

    EXPECT_EQ(readwarnings(out), "");
    const std::string frames = decodevideo(out, "uyvy422");
    ASSERT_EQ(frames.size(), 4 * frameBytes);
    auto sourceFrame = [&](int i) {
        return sourceFrames.substr(size_t(i) * frameBytes, frameBytes);
    };
    EXPECT_TRUE(frames.substr(0, frameBytes) == sourceFrame(5));
    EXPECT_EQ(frames.substr(frameBytes, frameBytes), std::string(frameBytes, char(0x5a)));
    EXPECT_TRUE(frames.substr(2 * frameBytes, frameBytes) == sourceFrame(0));
    EXPECT_TRUE(frames.substr(3 * frameBytes, frameBytes) == sourceFrame(5));
    EXPECT_FALSE(sourceFrame(0) == sourceFrame(5)); // the frames tell apart
}

TEST_F(OutputWriter, FlattenWritesASelfContainedCopy) {
    Movie src = openmovie(g_pcm);
    ASSERT_NE(src, nullptr);
    std::string out = g_dir + "/flat.mov";
    FSSpec fileSpec;
    NativePathNameToFSSpec(out.c_str(), &fileSpec, 0);
    short resid = 0;
    // FlattenMovie returns no error itself, so GetMoviesError is asked right after it. resid
    // starts at 0 to show that the call sets it.
    FlattenMovie(src, flattenAddMovieToDataFork, &fileSpec, FOUR_CHAR_CODE("TVOD"), 0,
                 createMovieFileDeleteCurFile, &resid, nullptr);
    ASSERT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(resid, movieInDataForkResID);
    EXPECT_EQ(readwarnings(out), "");
    EXPECT_EQ(decodevideo(out, "uyvy422"), decodevideo(g_pcm, "uyvy422"));
    EXPECT_EQ(decodeaudio(out, 2), decodeaudio(g_pcm, 2));
    DisposeMovie(src);
}

TEST_F(OutputWriter, CreationNeverWritesThroughAnExistingFileOrLink) {
    std::string target = g_dir + "/precious.txt";
    std::string link = g_dir + "/link.mov";
    std::string plain = g_dir + "/plain.mov";
    {
        std::ofstream(target) << "keep me";
        std::ofstream(plain) << "old";
    }
    // Clears a link left by an earlier run, since symlink fails when the name already exists.
    unlink(link.c_str());
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    struct Case {
        std::string path;
        long flags;
        OSErr err;
    };
    // The order matters: the last case replaces the link with a regular file, so the case that
    // needs the link in place has to come before it.
    const Case cases[] = {
        {plain, 0, dupFNErr}, // exists, not to be replaced
        {link, 0, dupFNErr},  // a link is an existing name
        {g_dir + "/missing/dir.mov", createMovieFileDeleteCurFile, fnfErr},
        {link, createMovieFileDeleteCurFile, noErr}, // the link goes, its target stays
    };
    for (const Case &c : cases) {
        NewFile f = createfile(c.path, c.flags);
        EXPECT_EQ(f.err, c.err) << c.path << " flags " << c.flags;
        if (f.err == noErr) {
            struct stat st;
            // lstat looks at the name itself, where stat would follow a link to its target and
            // report a regular file in either case.
            ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            CloseMovieFile(f.ref);
            DisposeMovie(f.movie);
        }
    }
    // Read after all the cases, so it also covers the last one, in which creation went through the
    // link's name.
    EXPECT_EQ(slurp(target), "keep me");
    EXPECT_EQ(slurp(plain), "old");
}

TEST_F(OutputWriter, EditingCallsRefuseWhatTheyCannotDo) {
    std::string out = g_dir + "/refusals.mov";
    NewFile f = createfile(out);
    ASSERT_EQ(f.err, noErr);
    Track track = NewMovieTrack(f.movie, W << 16, H << 16, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ASSERT_NE(media, nullptr);
    Handle desc = uyvydescription();
    Handle data = NewHandle(W * H * 2);
    auto sd = reinterpret_cast<SampleDescriptionHandle>(desc);
    // Not editing yet.
    EXPECT_NE(AddMediaSample(media, data, 0, W * H * 2, 20, sd, 1, 0, nullptr), noErr);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    // One byte more than the handle holds.
    EXPECT_EQ(AddMediaSample(media, data, 0, W * H * 2 + 1, 20, sd, 1, 0, nullptr), paramErr);
    EXPECT_EQ(AddMediaSample(media, data, 0, W * H * 2, 20, nullptr, 1, 0, nullptr), paramErr);
    ASSERT_EQ(AddMediaSample(media, data, 0, W * H * 2, 20, sd, 1, 0, nullptr), noErr);
    (*reinterpret_cast<ImageDescription **>(desc))->width = W * 2;
    // The width is now 128, for which a frame would take 12288 bytes, but the data still has 6144.
    EXPECT_EQ(AddMediaSample(media, data, 0, W * H * 2, 20, sd, 1, 0, nullptr), paramErr);
    EndMediaEdits(media);
    // The media holds the single accepted sample of 20 units, so a length of 21 runs past its end.
    // The next call has a fitting length but a rate of 2.0, which is refused too.
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 21, 0x00010000), invalidTime);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 20, 0x00020000), paramErr);
    Handle ref = NewHandle(4);
    // Any data reference handle is given here where the other tests pass null. The call returns no
    // media, and the reason is read with GetMoviesError before another call can replace it.
    EXPECT_EQ(NewTrackMedia(NewMovieTrack(f.movie, 0, 0, 0), VideoMediaType, 600, ref, 0), nullptr);
    EXPECT_EQ(GetMoviesError(), paramErr);
    short resid = 0;
    EXPECT_EQ(AddMovieResource(f.movie, short(f.ref + 100), &resid, nullptr), rfNumErr);
    // A movie cannot be the source and the target of the same copy.
    EXPECT_EQ(InsertMovieSegment(f.movie, f.movie, 0, 10, 0), invalidMovie);
    DisposeHandle(ref);
    DisposeHandle(desc);
    DisposeHandle(data);
    CloseMovieFile(f.ref);
    DisposeMovie(f.movie);
}

} // namespace
