// movie_facts: prints the facts of a movie (dimensions, duration and time
// scale, frame rate, tracks with their handlers and codecs, matrices) with
// the movie utility library's information printers, and dumps an atom
// container file.
//
//   movie_facts <movie> [--atoms=<container file>]
//
// Exit status: 0 done, 1 usage or the movie cannot be opened, 2 the
// container file cannot be read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mvu_utils/mvu_library.h"

namespace {

uint32_t be32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t be16(const unsigned char *p) {
    return uint16_t((p[0] << 8) | p[1]);
}

// A matrix as "a b u | c d v | tx ty w", the 16.16 and 2.30 entries as
// decimals, and its kind.
void printMatrix(const char *label, const MatrixRecord &m) {
    std::string text;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double scale = c == 2 ? 1073741824.0 : 65536.0;
            char *v = r_d2s(m.matrix[r][c] / scale);
            text += v;
            std::free(v);
            text += c < 2 ? " " : (r < 2 ? " | " : "");
        }
    }
    static const char *const kinds[] = {
        "identity",   "translate", "scale", "scale and translate", "linear", "linear and translate",
        "perspective"};
    short type = GetMatrixType(&m);
    text += " (";
    text += type >= 0 && type <= 6 ? kinds[type] : "unknown";
    text += ")";
    nr_print_info(label, text.c_str());
}

void printVideo(Media media, Handle desc) {
    if (GetHandleSize(desc) < Size(sizeof(ImageDescription)))
        return;
    const auto *id = reinterpret_cast<const ImageDescription *>(*desc);
    nr_print_dims("frame size", id->width, id->height);
    nr_print_string("codec name", id->name);
    nr_print_int("pixel depth", id->depth);
    long samples = GetMediaSampleCount(media);
    TimeValue64 duration = GetMediaDisplayDuration(media);
    TimeScale scale = GetMediaTimeScale(media);
    double rate = duration > 0 ? double(samples) * scale / double(duration) : 0;
    nr_print_d_frame_rate("frame rate", rate);
    uint64_t num = 0, den = 1;
    rationalize(rate, 0, 0, &num, &den);
    nr_print_int2("frame rate fraction", int(num), int(den));
}

// A sound description: the general entry (16 bytes, here in host order),
// then the sound fields as in the file (big-endian): version, revision,
// vendor, channels, sample size, ... For version 2 the channel count (at
// 32) and the bits per channel (at 40) follow the 20 bytes of version 0.
void printSound(Media media, Handle desc) {
    const auto *p = reinterpret_cast<const unsigned char *>(*desc);
    Size size = GetHandleSize(desc);
    const long base = long(sizeof(SampleDescription));
    if (size < base + 20)
        return;
    int version = be16(p + base);
    int channels = be16(p + base + 8);
    int bits = be16(p + base + 10);
    if (version == 2 && size >= base + 44) {
        channels = int(be32(p + base + 32));
        bits = int(be32(p + base + 40));
    }
    nr_print_d_audio_format("audio format", double(GetMediaTimeScale(media)), bits, channels);
}

void printTrack(Movie movie, long index, long count) {
    Track track = GetMovieIndTrack(movie, index);
    nr_print_cr();
    nr_print_int_of_int("track", int(index), int(count));
    Media media = GetTrackMedia(track);
    OSType mediaType = 0;
    Str255 name = {0};
    OSType maker = 0;
    GetMediaHandlerDescription(media, &mediaType, name, &maker);
    nr_print_handler("handler", FOUR_CHAR_CODE("mhlr"), mediaType, name);
    nr_print_yesno("enabled", GetTrackEnabled(track));
    Handle desc = NewHandle(0);
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
    OSType codec = 0;
    if (GetMediaSampleDescriptionCount(media) > 0 &&
        GetHandleSize(desc) >= Size(sizeof(SampleDescription)))
        codec = reinterpret_cast<SampleDescription *>(*desc)->dataFormat;
    nr_print_ostype("codec", codec);
    nr_print_int("media time scale", int(GetMediaTimeScale(media)));
    TimeValue64 duration = GetMediaDisplayDuration(media);
    nr_print_time("media duration", int(duration), int(GetMediaTimeScale(media)));
    nr_print_int("samples", int(GetMediaSampleCount(media)));
    if (mediaType == VideoMediaType)
        printVideo(media, desc);
    else if (mediaType == SoundMediaType)
        printSound(media, desc);
    MatrixRecord m{};
    GetTrackMatrix(track, &m);
    printMatrix("track matrix", m);
    DisposeHandle(desc);
}

} // namespace

int main(int argc, char **argv) {
    const char *path = nr_find_arg_string(argc, argv, "1", 0, nullptr);
    if (!path) {
        nr_printf(1, "usage: movie_facts <movie> [--atoms=<container file>]");
        return 1;
    }
    nr_print_version("movie_facts.c");
    Movie movie = nr_new_movie_from_file(path);
    if (!movie) {
        nr_printf(1, "cannot open the movie %s", path);
        return 1;
    }
    nr_print_info("movie", path);
    Rect box{};
    GetMovieBox(movie, &box);
    nr_print_dims("dimensions", box.right - box.left, box.bottom - box.top);
    nr_print_rect("box", &box);
    TimeScale scale = GetMovieTimeScale(movie);
    nr_print_int("time scale", int(scale));
    nr_print_time("duration", int(GetMovieDuration(movie)), int(scale));
    MatrixRecord m{};
    GetMovieMatrix(movie, &m);
    printMatrix("movie matrix", m);
    long count = GetMovieTrackCount(movie);
    nr_print_int("tracks", int(count));
    for (long i = 1; i <= count; ++i)
        printTrack(movie, i, count);
    DisposeMovie(movie);

    const char *atoms = nr_find_arg_string(argc, argv, "atoms", 0, nullptr);
    if (atoms) {
        nr_print_cr();
        nr_print_info("atom container", atoms);
        QTAtomContainer container = nullptr;
        int err = nr_file_to_atom_container(atoms, &container);
        if (err) {
            nr_print_int("error", err);
            return 2;
        }
        int result = r_show_atom_contents(container);
        QTDisposeAtomContainer(container);
        if (result < 0)
            return 2;
    }
    return 0;
}
