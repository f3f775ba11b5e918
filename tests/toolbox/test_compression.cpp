// Compressing a world into one sample: every mapped code gives a sample and
// a description, codes without an encoder give noCodecErr, and samples
// decode again with the ffmpeg program: losslessly kept frames ('2vuy',
// 'v210') at 48 dB or more in every plane after capture and compression.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "runstate/runstate.h"
#include "movie/movie.h"
#include "mvu_utils/mvu_utils.h"
#include "support/ffmpeg_movies.h"
#include "toolbox/new_movie.h"

namespace {

// Extension atoms store their numbers big-endian whatever the host, while idSize is read straight
// from the struct. Widening each byte before its shift keeps a top byte of 0x80 or more out of an
// int's sign bit.
uint32_t be32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The extension atom `type` of a description, or "".
std::string extension(ImageDescriptionHandle desc, OSType type) {
    const auto *base = reinterpret_cast<const unsigned char *>(*desc);
    long pos = kImageDescriptionFixedSize;
    // An atom is a 4-byte size that counts its own 8-byte header, a 4-byte type, then the payload.
    // Fewer than 8 bytes left cannot hold a header, so the walk ends there.
    while ((*desc)->idSize - pos >= 8) {
        uint32_t size = be32(base + pos);
        // A size of 0 would keep the walk on the same atom for good, and one larger than the rest
        // would read past the description.
        if (size < 8 || size > uint32_t((*desc)->idSize - pos))
            return "";
        if (be32(base + pos + 4) == type)
            return std::string(reinterpret_cast<const char *>(base + pos + 8), size - 8);
        pos += size;
    }
    return "";
}

// Owns an offscreen ARGB world whose pixels stay locked while it lives, so base addresses taken
// from pm hold. A failed creation leaves pm null, which tests check before painting. Pass it by
// reference: the destructor disposes gw, and a copy would dispose it a second time.
struct World {
    GWorldPtr gw = nullptr;
    PixMapHandle pm = nullptr;
    Rect rect{};
    World(int w, int h) {
        // Rect is ordered top, left, bottom, right, so the height comes before the width.
        rect = Rect{0, 0, short(h), short(w)};
        if (QTNewGWorld(&gw, k32ARGBPixelFormat, &rect, nullptr, nullptr, 0) == noErr) {
            pm = GetGWorldPixMap(gw);
            LockPixels(pm);
        }
    }
    ~World() { DisposeGWorld(gw); }
    // A smooth colour picture.
    void paint() {
        auto *base = reinterpret_cast<unsigned char *>(GetPixBaseAddr(pm));
        for (int y = 0; y < rect.bottom; y++)
            for (int x = 0; x < rect.right; x++) {
                // Rows may be padded, so the step down comes from GetPixRowBytes and not from 4 *
                // width. The bytes of a pixel are alpha, red, green, blue.
                unsigned char *p = base + y * GetPixRowBytes(pm) + 4 * x;
                p[0] = 0;
                // The ramps stay clear of black and white. At 720 x 486 red runs from 40 to 199,
                // green from 60 to 199, and blue falls from 200 to 51.
                p[1] = (unsigned char)(40 + x * 160 / rect.right);
                p[2] = (unsigned char)(60 + y * 140 / rect.bottom);
                p[3] = (unsigned char)(200 - (x + y) * 150 / (rect.right + rect.bottom));
            }
    }
};

// Owns the description handle and frees it with the result. When the size query fails, desc is
// still null and sample empty, so look at err before using either.
struct Compressed {
    OSErr err = noErr;
    std::string sample;
    ImageDescriptionHandle desc = nullptr;
    ~Compressed() { DisposeHandle(reinterpret_cast<Handle>(desc)); }
};

// Runs the usual two steps: ask for the largest possible sample, allocate that much, compress into
// it, then keep just the bytes used. A failure in either step is left in out->err for the test to
// judge.
void compress(const World &w, OSType code, Compressed *out) {
    long max = 0;
    out->err = GetMaxCompressionSize(w.pm, &w.rect, 0, codecNormalQuality, code, anyCodec, &max);
    if (out->err != noErr)
        return;
    Handle data = NewHandle(max);
    // The description starts as an empty handle and the compressor sizes it; the parameterised
    // test checks that the handle ends up exactly idSize bytes long.
    out->desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    out->err = CompressImage(w.pm, &w.rect, codecNormalQuality, code, out->desc, *data);
    // The buffer is max bytes long and dataSize says how many were filled. The copy has to come
    // before the buffer is disposed.
    if (out->err == noErr)
        out->sample.assign(*data, size_t((*out->desc)->dataSize));
    DisposeHandle(data);
}

// The code must be exactly four characters, padded with a space where needed ("raw "), because it
// is reinterpreted as a five-byte array including the terminator. The DV entries use 480 or 576
// lines, the picture heights DV has.
struct CodeCase {
    const char *code;
    int width, height;
};

class CompressEveryCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CompressEveryCode, GivesOneSampleAndItsDescription) {
    const CodeCase &c = GetParam();
    const OSType code = FOUR_CHAR_CODE(*reinterpret_cast<const char(*)[5]>(c.code));
    World w(c.width, c.height);
    ASSERT_NE(w.pm, nullptr);
    w.paint();
    Compressed out;
    compress(w, code, &out);
    ASSERT_EQ(out.err, noErr) << c.code;
    long max = 0;
    // compress() keeps its own bound to itself, so it is asked for again here. A sample above it
    // would have overrun the buffer allocated from the same figure.
    GetMaxCompressionSize(w.pm, &w.rect, 0, codecNormalQuality, code, anyCodec, &max);
    EXPECT_GT(out.sample.size(), 0u);
    EXPECT_LE(long(out.sample.size()), max);
    const ImageDescription &d = **out.desc;
    EXPECT_EQ(d.cType, code);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.frameCount, 1);
    EXPECT_GE(d.idSize, kImageDescriptionFixedSize);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(out.desc)), d.idSize);
    const std::string colr = extension(out.desc, FOUR_CHAR_CODE("colr"));
    // The payload is 'nclc' and three 16-bit values for primaries, transfer function and matrix: 4
    // + 3 * 2 = 10 bytes.
    ASSERT_EQ(colr.size(), 10u);
    EXPECT_EQ(colr.substr(0, 4), "nclc");
    // One field, no field order: a progressive frame. The explicit length 2 is needed because the
    // second byte is zero, where a plain literal would stop.
    EXPECT_EQ(extension(out.desc, FOUR_CHAR_CODE("fiel")), std::string("\x01\x00", 2));
    if (code == FOUR_CHAR_CODE("avc1")) {
        std::string avcC = extension(out.desc, FOUR_CHAR_CODE("avcC"));
        ASSERT_GT(avcC.size(), 8u);
        // The first byte of an avcC record is its version, which the format fixes at 1.
        EXPECT_EQ(avcC[0], 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, CompressEveryCode,
                         ::testing::Values(CodeCase{"2vuy", 720, 486}, CodeCase{"yuv2", 720, 486},
                                           CodeCase{"v210", 720, 486}, CodeCase{"raw ", 720, 486},
                                           CodeCase{"apcn", 720, 486}, CodeCase{"apch", 720, 486},
                                           CodeCase{"apcs", 720, 486}, CodeCase{"apco", 720, 486},
                                           CodeCase{"ap4h", 720, 486}, CodeCase{"dvc ", 720, 480},
                                           CodeCase{"dvcp", 720, 576}, CodeCase{"jpeg", 720, 486},
                                           CodeCase{"mjpa", 720, 486}, CodeCase{"rle ", 720, 486},
                                           CodeCase{"avc1", 720, 486}, CodeCase{"mp4v", 720, 486}),
                         [](const ::testing::TestParamInfo<CodeCase> &info) {
                             std::string s = info.param.code;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the padding goes: "raw " becomes "raw".
                             while (!s.empty() && s.back() == ' ')
                                 s.pop_back();
                             return s;
                         });

TEST(CompressErrors, NoEncoderGivesNoCodecErr) {
    World w(720, 486);
    ASSERT_NE(w.pm, nullptr);
    // The same 'dvc ' succeeds in the table above at 480 lines, so the refusal has to depend on
    // the picture's size as well as on the code.
    for (OSType code : {FOUR_CHAR_CODE("zzzz"), FOUR_CHAR_CODE("ap4x"), FOUR_CHAR_CODE("dvc ")}) {
        // 'ap4x' (ProRes 4444 XQ) is read but never written; DV has no
        // 720 x 486 picture.
        Compressed out;
        compress(w, code, &out);
        EXPECT_EQ(out.err, noCodecErr);
        EXPECT_TRUE(out.sample.empty());
    }
    long max = 0;
    // A missing picture is a parameter error even though '2vuy' has an encoder, which keeps it
    // apart from noCodecErr.
    EXPECT_EQ(GetMaxCompressionSize(nullptr, &w.rect, 0, codecNormalQuality, FOUR_CHAR_CODE("2vuy"),
                                    anyCodec, &max),
              paramErr);
}

// Per-plane PSNR of two planar pictures of `planes` planes of the given
// sizes (samples of `bytes` bytes, little-endian, of `peak` at most).
std::vector<double> planepsnr(const std::string &a, const std::string &b,
                              const std::vector<size_t> &sizes, int bytes, double peak) {
    // Planes lie one after another in both strings, and off moves past each in turn. Both strings
    // must hold the sum of sizes times bytes, and no size may be 0, since the mean divides by it;
    // the caller checks the lengths first.
    std::vector<double> out;
    size_t off = 0;
    for (size_t n : sizes) {
        double sum = 0;
        for (size_t i = 0; i < n; i++) {
            size_t at = off + i * size_t(bytes);
            int x = (unsigned char)a[at], y = (unsigned char)b[at];
            // For two-byte samples the second byte is the high one: bytes 0x34 0x02 give 0x0234 =
            // 564.
            if (bytes == 2) {
                x |= int((unsigned char)a[at + 1]) << 8;
                y |= int((unsigned char)b[at + 1]) << 8;
            }
            sum += double(x - y) * double(x - y);
        }
        double mse = sum / double(n);
        // Identical planes have no error and would divide by zero, so they are reported as 99 dB.
        // With a peak of 255, a mean squared error of 1 gives about 48.1 dB.
        out.push_back(mse == 0 ? 99.0 : 10 * std::log10(peak * peak / mse));
        off += n * size_t(bytes);
    }
    return out;
}

// One codec's round trip: args makes the source movie, rawformat tells ffmpeg how to read the bare
// sample, and planar is the layout both pictures are compared in. bytes and peak must agree with
// planar: 1 and 255 for 8 bits, 2 and 1023 for 10 bits.
struct LosslessCase {
    const char *file;
    const char *args;
    const char *rawformat; // how ffmpeg reads the compressed sample back
    const char *planar;    // planar pixel format to compare in
    int bytes;
    double peak;
};

class CaptureAndCompress : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(CaptureAndCompress, KeepsTheSourceFrame) {
    const LosslessCase &c = GetParam();
    const int W = 720, H = 486;
    std::string path = makemovie(c.file, naturalsource(W, H, "0.5") + " " + c.args);
    ASSERT_FALSE(path.empty());
    nr_enter_movies();
    sourcemovie src;
    mopenmovie(src, path.c_str());
    World w(W, H);
    ASSERT_NE(w.pm, nullptr);
    // EraseRect draws into the current port, so the world has to be made current first.
    SetGWorld(w.gw, nullptr);
    EraseRect(&w.rect);
    // Sample 3, as the analysis would step to it.
    const OSType eyes = VisualMediaCharacteristic;
    TimeValue time = 0, next = 0, duration = 0;
    // Each step searches forward from the current time for the next sample's start. Starting at
    // the first sample, three steps reach sample 3 counted from 0, the same frame ffmpeg's select
    // filter takes below.
    for (int i = 0; i < 3; i++) {
        GetMovieNextInterestingTime(src.gsmo, nextTimeMediaSample, 1, &eyes, time, 0x10000, &next,
                                    &duration);
        time = next;
    }
    // Three bytes a pixel with no row padding, unlike the world's four-byte pixels and padded
    // rows.
    std::vector<unsigned char> rgb(size_t(W) * H * 3);
    loadframeintomem(src, time, w.pm, w.rect, rgb.data());
    // Back into the world as saving does, then compressed with the source's
    // codec.
    auto *base = reinterpret_cast<unsigned char *>(GetPixBaseAddr(w.pm));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            unsigned char *p = base + y * GetPixRowBytes(w.pm) + 4 * x;
            p[0] = 0;
            // Colour starts one byte in, behind alpha, so the packed RGB triple goes to p + 1.
            std::memcpy(p + 1, &rgb[(size_t(y) * W + x) * 3], 3);
        }
    Compressed out;
    // The code comes from the opened movie and not from the test case, so the codec found in the
    // source is what gets written again.
    compress(w, src.gscodecType, &out);
    ASSERT_EQ(out.err, noErr);
    const std::string dir = moviedir();
    // The process id keeps test programs running side by side off each other's files. Cases within
    // one process reuse the same names, which works because they run in turn and -y overwrites.
    const std::string pid = std::to_string(getpid());
    ASSERT_TRUE(writefile(dir + "/sample" + pid, out.sample));
    // The sample is bare picture data without a header, so ffmpeg must be told its size as well as
    // its format.
    const std::string size = " -s " + std::to_string(W) + "x" + std::to_string(H);
    ASSERT_EQ(runcommand("ffmpeg -nostdin -v error -y " + std::string(c.rawformat) + size + " -i " +
                         dir + "/sample" + pid + " -f rawvideo -pix_fmt " + c.planar + " " + dir +
                         "/back" + pid)
                  .status,
              0);
    // The backslash that reaches ffmpeg keeps the comma from ending the filter, and the single
    // quotes keep the shell off the parentheses. n counts from 0, so 3 is the fourth frame.
    ASSERT_EQ(runcommand("ffmpeg -nostdin -v error -y -i " + path +
                         " -vf 'select=eq(n\\,3)' -frames:v 1 -f rawvideo -pix_fmt " + c.planar +
                         " " + dir + "/source" + pid)
                  .status,
              0);
    std::string back = readfile(dir + "/back" + pid), source = readfile(dir + "/source" + pid);
    // In 4:2:2 the chroma planes have half the width and the full height. Here luma is 349920
    // samples and each chroma plane 174960, so a picture is 699840 bytes at 8 bits and twice that
    // at 10.
    const size_t luma = size_t(W) * H, chroma = luma / 2;
    ASSERT_EQ(back.size(), (luma + 2 * chroma) * size_t(c.bytes));
    ASSERT_EQ(source.size(), back.size());
    auto psnr = planepsnr(source, back, {luma, chroma, chroma}, c.bytes, c.peak);
    for (size_t p = 0; p < psnr.size(); p++) {
        std::printf("%s plane %zu: %.2f dB\n", c.file, p, psnr[p]);
        // 48 dB allows a mean squared error of about 1 at 8 bits, and about 16.6 at 10 bits, where
        // a level is four times finer.
        EXPECT_GE(psnr[p], 48.0) << "plane " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lossless, CaptureAndCompress,
    ::testing::Values(LosslessCase{"n2vuy.mov", "-c:v rawvideo -pix_fmt uyvy422",
                                   "-f rawvideo -pix_fmt uyvy422", "yuv422p", 1, 255.0},
                      LosslessCase{"nv210.mov", "-c:v v210", "-f v210", "yuv422p10le", 2, 1023.0}),
    [](const ::testing::TestParamInfo<LosslessCase> &info) {
        // Takes the code out of the file name: "n2vuy.mov" gives "2vuy".
        return std::string(info.param.file).substr(1, 4);
    });

// A lossy sample still decodes with ffmpeg to the picture.
TEST(CompressDecodes, JpegAndH264SamplesDecodeWithFfmpeg) {
    const int W = 720, H = 486;
    World w(W, H);
    ASSERT_NE(w.pm, nullptr);
    w.paint();
    const std::string dir = moviedir();
    const std::string pid = std::to_string(getpid());
    for (const char *name : {"jpeg", "avc1"}) {
        Compressed out;
        compress(w, FOUR_CHAR_CODE(*reinterpret_cast<const char(*)[5]>(name)), &out);
        ASSERT_EQ(out.err, noErr);
        // A JPEG sample is a complete image, so it is handed over as it is. H.264 samples lack
        // their parameter sets and start codes and are rebuilt below.
        std::string stream = out.sample, format = "mjpeg";
        if (std::string(name) == "avc1") {
            // Length-prefixed NAL units behind the avcC's SPS and PPS, as a
            // start-code stream.
            const std::string avcC = extension(out.desc, FOUR_CHAR_CODE("avcC"));
            ASSERT_GT(avcC.size(), 8u);
            std::string annexb;
            // Five bytes come before the parameter sets: version, profile, compatibility, level
            // and the length size.
            size_t pos = 5;
            // The length must be given, since the start code begins with zero bytes.
            const std::string start("\0\0\0\1", 4);
            // The low five bits hold the SPS count and the upper three are reserved, so 0xE1 means
            // one SPS. The PPS count further down uses its whole byte.
            int nsps = avcC[pos++] & 0x1F;
            for (int i = 0; i < nsps; i++) {
                // Each parameter set follows a 16-bit big-endian length. With a length of 0x0019,
                // 25 bytes are copied and pos moves on by 27.
                size_t len = (size_t((unsigned char)avcC[pos]) << 8) | (unsigned char)avcC[pos + 1];
                annexb += start + avcC.substr(pos + 2, len);
                pos += 2 + len;
            }
            int npps = (unsigned char)avcC[pos++];
            for (int i = 0; i < npps; i++) {
                size_t len = (size_t((unsigned char)avcC[pos]) << 8) | (unsigned char)avcC[pos + 1];
                annexb += start + avcC.substr(pos + 2, len);
                pos += 2 + len;
            }
            // Each NAL unit's four-byte length is replaced by a four-byte start code. The loop
            // relies on the encoder using four-byte lengths; it does not read the width from avcC.
            for (size_t p = 0; p + 4 <= stream.size();) {
                size_t len = be32(reinterpret_cast<const unsigned char *>(stream.data()) + p);
                // substr would quietly shorten a unit that claims more than the sample holds, so
                // the length is checked first.
                ASSERT_LE(p + 4 + len, stream.size());
                annexb += start + stream.substr(p + 4, len);
                p += 4 + len;
            }
            stream = annexb;
            format = "h264";
        }
        ASSERT_TRUE(writefile(dir + "/lossy" + pid, stream));
        CommandResult r =
            runcommand("ffmpeg -nostdin -v error -y -f " + format + " -i " + dir + "/lossy" + pid +
                       " -f rawvideo -pix_fmt rgb24 " + dir + "/lossy" + pid + ".rgb 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        std::string rgb = readfile(dir + "/lossy" + pid + ".rgb");
        // Checks that exactly one frame came out, at the full size. 486 is not a multiple of 16,
        // so H.264 codes more lines than that and must crop them away again.
        ASSERT_EQ(rgb.size(), size_t(W) * H * 3) << name;
        // Close to the painted picture: mean error of a few levels.
        const auto *base = reinterpret_cast<const unsigned char *>(GetPixBaseAddr(w.pm));
        // Averages over all three colour channels, stepping past alpha in the world. The int casts
        // let a difference go negative before abs.
        double sum = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                for (int k = 0; k < 3; k++)
                    sum += std::abs(int(base[y * GetPixRowBytes(w.pm) + 4 * x + 1 + k]) -
                                    int((unsigned char)rgb[(size_t(y) * W + x) * 3 + k]));
        EXPECT_LT(sum / (double(W) * H * 3), 3.0) << name;
    }
}

// The threaded conversion and encoding give what FFmpeg's plain, single
// threaded path gives for the same ARGB picture: the '2vuy' sample byte for
// byte equals ffmpeg's own scale of it, and the 'apcn' sample decodes to the
// same frame as ffmpeg's own encode of it. A picture with fine detail in
// every line and column, so that a slice or chroma seam would show.
struct PlainCase {
    const char *code;
    const char *encode; // ffmpeg's plain encode of the ARGB picture
    // The ProRes case reads the sample through image2, which takes a whole file as one packet, as
    // a bare frame needs.
    const char *format; // what the sample is read back as
    const char *planar; // pixel format to compare in
};

class CompressLikePlainFfmpeg : public ::testing::TestWithParam<PlainCase> {};

TEST_P(CompressLikePlainFfmpeg, GivesTheSameFrame) {
    const PlainCase &c = GetParam();
    const int W = 720, H = 486;
    World w(W, H);
    ASSERT_NE(w.pm, nullptr);
    auto *base = reinterpret_cast<unsigned char *>(GetPixBaseAddr(w.pm));
    std::string argb;
    // A fixed start value gives the same noise on each run, and the unsigned arithmetic wraps in a
    // defined way.
    uint32_t seed = 12345;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            unsigned char *p = base + y * GetPixRowBytes(w.pm) + 4 * x;
            p[0] = 0;
            for (int k = 1; k < 4; k++) {
                seed = seed * 1664525u + 1013904223u;
                // The top five bits add noise of 0 to 31 to a ramp. The ramp passes 255, reaching
                // 482 in red at the far corner, and wraps in the cast, which adds hard edges as
                // well.
                p[k] = (unsigned char)((x * (k + 1) + y * (4 - k)) / 6 + (seed >> 27));
            }
            // The copy for ffmpeg is packed, alpha included, because raw video input has no notion
            // of row padding.
            argb.append(reinterpret_cast<const char *>(p), 4);
        }
    Compressed out;
    compress(w, FOUR_CHAR_CODE(*reinterpret_cast<const char(*)[5]>(c.code)), &out);
    ASSERT_EQ(out.err, noErr);
    const std::string dir = moviedir();
    const std::string pre = dir + "/plain" + std::to_string(getpid()) + c.code;
    ASSERT_TRUE(writefile(pre + ".argb", argb));
    ASSERT_TRUE(writefile(pre + ".sample", out.sample));
    const std::string size = " -s " + std::to_string(W) + "x" + std::to_string(H);
    // The first -threads 1 applies to reading the input and the second to the encoder. Matrix,
    // range and rounding flags are spelled out because the byte comparison depends on them.
    CommandResult r = runcommand(
        "ffmpeg -nostdin -v error -y -threads 1 -f rawvideo -pix_fmt argb" + size + " -i " + pre +
        ".argb -vf scale=flags=bicubic+accurate_rnd:out_color_matrix=bt601:out_range=tv " +
        c.encode + " -threads 1 " + pre + ".ref.mov 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    r = runcommand("ffmpeg -nostdin -v error -y " + std::string(c.format) + size + " -i " + pre +
                   ".sample -f rawvideo -pix_fmt " + c.planar + " " + pre + ".ours 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    r = runcommand("ffmpeg -nostdin -v error -y -i " + pre + ".ref.mov -f rawvideo -pix_fmt " +
                   c.planar + " " + pre + ".ref 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string ours = readfile(pre + ".ours"), ref = readfile(pre + ".ref");
    // Two empty files would compare as equal, so the reference has to hold something.
    ASSERT_FALSE(ref.empty());
    ASSERT_EQ(ours.size(), ref.size());
    // Counting the differences makes a failure report one number instead of two whole pictures.
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); i++)
        differ += ours[i] != ref[i];
    EXPECT_EQ(differ, 0u) << c.code << ": bytes that differ from the plain path";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CompressLikePlainFfmpeg,
    ::testing::Values(PlainCase{"2vuy", "-c:v rawvideo -pix_fmt uyvy422",
                                "-f rawvideo -pix_fmt uyvy422", "uyvy422"},
                      PlainCase{"apcn", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le",
                                "-f image2 -c:v prores", "yuv422p10le"}),
    [](const ::testing::TestParamInfo<PlainCase> &info) { return std::string(info.param.code); });

} // namespace

namespace {

// A description handle: the fixed part, then the given bytes; idSize says
// `idSize` bytes (the handle's size when 0).
ImageDescriptionHandle describe(const std::string &atoms, long idSize = 0) {
    // The fixed fields stay zero apart from idSize, which may be set on purpose to disagree with
    // the handle's real size. The caller disposes the handle.
    const long size = kImageDescriptionFixedSize + long(atoms.size());
    Handle h = NewHandleClear(size);
    if (!h)
        return nullptr;
    std::memcpy(*h + kImageDescriptionFixedSize, atoms.data(), atoms.size());
    auto desc = reinterpret_cast<ImageDescriptionHandle>(h);
    (*desc)->idSize = int32_t(idSize ? idSize : size);
    return desc;
}

// The reverse of what extension() reads: the size counts the header, so a two-byte 'fiel' payload
// gives an atom of size 10.
std::string atom(const char *type, const std::string &payload) {
    const uint32_t size = uint32_t(payload.size() + 8);
    std::string a{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return a + std::string(type, 4) + payload;
}

// The index-th extension of a type, as GetImageDescriptionExtension gives
// it; "none" without one, "error" on an error.
std::string nth(ImageDescriptionHandle desc, const char *type, long index) {
    // The extension comes back in a handle of its own, which is disposed here after copying.
    // Success with a null handle means no match, while a refused call is an error, hence the two
    // different words.
    Handle h = nullptr;
    if (GetImageDescriptionExtension(
            desc, &h, long(be32(reinterpret_cast<const unsigned char *>(type))), index) != noErr)
        return "error";
    if (!h)
        return "none";
    std::string s(*h, size_t(GetHandleSize(h)));
    DisposeHandle(h);
    return s;
}

} // namespace

// Extensions found by type and count, never read past the description or
// through an atom whose size makes no sense.
TEST(DescriptionExtensions, FoundByTypeAndIndexWithinTheDescription) {
    const std::string colr = atom("colr", "nclc123456"), fiel1 = atom("fiel", "\x02\x0e"),
                      fiel2 = atom("fiel", "\x02\x09");
    // The atoms take 18, 10 and 10 bytes. Ending idSize after 28 of them hides the second 'fiel',
    // and cutting the last byte leaves it 9 bytes where it claims 10.
    const std::string atoms = colr + fiel1 + fiel2;
    struct Case {
        const char *name;
        std::string atoms;
        long idSize; // 0: the whole handle
        const char *type;
        // Counts from 1, and 0 is an error. An idSize beyond the handle is limited by the handle's
        // real size, so the atoms actually there are still found.
        long index;
        std::string want;
    };
    const long fixed = kImageDescriptionFixedSize;
    const Case cases[] = {
        {"first of its type", atoms, 0, "colr", 1, "nclc123456"},
        {"second of its type", atoms, 0, "fiel", 2, "\x02\x09"},
        {"no third", atoms, 0, "fiel", 3, "none"},
        {"no such type", atoms, 0, "avcC", 1, "none"},
        {"index 0", atoms, 0, "colr", 0, "error"},
        {"idSize ends before the atom", atoms, fixed + long(colr.size() + fiel1.size()), "fiel", 2,
         "none"},
        {"idSize past the handle", atoms, fixed + 4096, "fiel", 2, "\x02\x09"},
        {"atom past the end", atoms.substr(0, atoms.size() - 1), 0, "fiel", 2, "none"},
        {"atom shorter than its header", std::string("\0\0\0\4colr", 8) + fiel1, 0, "fiel", 1,
         "none"},
    };
    for (const Case &c : cases) {
        ImageDescriptionHandle desc = describe(c.atoms, c.idSize);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(nth(desc, c.type, c.index), c.want) << c.name;
        DisposeHandle(reinterpret_cast<Handle>(desc));
    }
}

// An added extension lands after the atoms the description holds, in
// exactly the bytes a description built by hand with it has, and is found
// again; a missing description or extension is refused.
TEST(DescriptionExtensions, AddedAfterTheAtomsThereAndFoundAgain) {
    const std::string fiel = atom("fiel", "\x02\x0e");
    const std::string payload = "nclc\0\x01\0\x01\0\x01";
    // Covers a description with no extensions and one that already holds a 'fiel' which must stay
    // in front.
    for (const std::string &before : {std::string(), fiel}) {
        ImageDescriptionHandle desc = describe(before, 0);
        ASSERT_NE(desc, nullptr);
        Handle colr = NewHandle(Size(payload.size()));
        ASSERT_NE(colr, nullptr);
        std::memcpy(*colr, payload.data(), payload.size());
        ASSERT_EQ(AddImageDescriptionExtension(
                      desc, colr, long(be32(reinterpret_cast<const unsigned char *>("colr")))),
                  noErr);
        // Released before the checks, so the description must hold its own copy of the bytes.
        DisposeHandle(colr);
        ImageDescriptionHandle want = describe(before + atom("colr", payload), 0);
        ASSERT_NE(want, nullptr);
        const Size size = GetHandleSize(reinterpret_cast<Handle>(desc));
        // The sizes must match before memcmp, which reads the same length from both. The
        // comparison covers the fixed part too, so idSize must have grown with the new atom.
        ASSERT_EQ(size, GetHandleSize(reinterpret_cast<Handle>(want))) << before.size();
        EXPECT_EQ(std::memcmp(*desc, *want, size_t(size)), 0) << before.size();
        EXPECT_EQ(nth(desc, "colr", 1), payload);
        DisposeHandle(reinterpret_cast<Handle>(want));
        DisposeHandle(reinterpret_cast<Handle>(desc));
    }
    ImageDescriptionHandle desc = describe(fiel, 0);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(AddImageDescriptionExtension(desc, nullptr, long(FOUR_CHAR_CODE("colr"))), paramErr);
    Handle colr = NewHandle(4);
    ASSERT_NE(colr, nullptr);
    EXPECT_EQ(AddImageDescriptionExtension(nullptr, colr, long(FOUR_CHAR_CODE("colr"))), paramErr);
    DisposeHandle(colr);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

namespace {

// A picture of its own for each index and seed: fine detail that changes
// from one picture to the next.
void paintpicture(const World &w, int n, uint32_t seed) {
    // The seed is passed by value, so pictures of one seed share their noise and differ through 40
    // * n, which moves red by 20 levels from one picture to the next. Another seed changes the
    // noise itself.
    auto *base = reinterpret_cast<unsigned char *>(GetPixBaseAddr(w.pm));
    for (int y = 0; y < w.rect.bottom; y++)
        for (int x = 0; x < w.rect.right; x++) {
            unsigned char *p = base + y * GetPixRowBytes(w.pm) + 4 * x;
            p[0] = 0;
            for (int k = 1; k < 4; k++) {
                seed = seed * 1664525u + 1013904223u;
                p[k] = (unsigned char)((x + 3 * y + 40 * n) / (k + 1) + (seed >> 28));
            }
        }
}

// The samples of `pictures` pictures compressed into `code`, with the
// media's encoder when `media` is given, else a call's own each time.
std::vector<std::string> compresspictures(Media media, OSType code, uint32_t seed, int pictures) {
    // The world is local, so calls on two threads share no pixels. On failure the result is
    // shorter than asked for, which callers must check.
    World w(320, 240);
    std::vector<std::string> samples;
    long max = 0;
    if (!w.pm ||
        GetMaxCompressionSize(w.pm, &w.rect, 0, codecNormalQuality, code, anyCodec, &max) != noErr)
        return samples;
    // One buffer serves all the pictures, since they share the size and code the bound was asked
    // for.
    Handle data = NewHandle(max);
    for (int n = 0; n < pictures; n++) {
        paintpicture(w, n, seed);
        auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
        const OSErr err =
            media ? CompressMediaImage(media, w.pm, &w.rect, codecNormalQuality, code, desc, *data)
                  : CompressImage(w.pm, &w.rect, codecNormalQuality, code, desc, *data);
        if (err == noErr)
            samples.emplace_back(*data, size_t((*desc)->dataSize));
        DisposeHandle(reinterpret_cast<Handle>(desc));
        // Stopping at the first failure keeps sample n matched to picture n. The description is
        // disposed before leaving the loop.
        if (err != noErr)
            break;
    }
    DisposeHandle(data);
    return samples;
}

} // namespace

// Two movies written at once, each on a thread of its own and in a codec of
// its own (ProRes with its halves' threads, Photo-JPEG, whose encoder wants
// its pictures' times to grow): each media keeps its own encoder, so every
// sample is the one a call with an encoder of its own gives.
TEST(CompressForMedia, TwoMoviesOnTwoThreadsKeepTheirOwnEncoders) {
    ASSERT_EQ(EnterMovies(), noErr);
    const int pictures = 6;
    // alone holds samples made with a fresh encoder per call, written those from a media's lasting
    // encoder.
    struct Output {
        OSType code;
        uint32_t seed;
        std::vector<std::string> alone, written;
    } outputs[] = {{FOUR_CHAR_CODE("apcn"), 11, {}, {}}, {FOUR_CHAR_CODE("jpeg"), 23, {}, {}}};
    for (Output &o : outputs) {
        // The references are made one after the other before any thread starts, so nothing running
        // at the same time can affect them.
        o.alone = compresspictures(nullptr, o.code, o.seed, pictures);
        ASSERT_EQ(int(o.alone.size()), pictures);
    }
    NewMovie first(moviedir(), "twoa", 320, 240), second(moviedir(), "twob", 320, 240);
    ASSERT_NE(first.media, nullptr);
    ASSERT_NE(second.media, nullptr);
    // This thread touches just outputs[1] and second, while the main thread uses outputs[0] and
    // first, so no lock is needed around the results.
    std::thread other([&] {
        outputs[1].written =
            compresspictures(second.media, outputs[1].code, outputs[1].seed, pictures);
    });
    outputs[0].written = compresspictures(first.media, outputs[0].code, outputs[0].seed, pictures);
    // The results of the other thread may be read only after this join, and its captured locals
    // must outlive it.
    other.join();
    for (const Output &o : outputs) {
        ASSERT_EQ(o.written.size(), o.alone.size());
        // Comparing inside EXPECT_TRUE reports the picture's number without printing the binary
        // samples.
        for (int n = 0; n < pictures; n++)
            EXPECT_TRUE(o.written[size_t(n)] == o.alone[size_t(n)]) << "picture " << n;
    }
}

TEST(CompressForMedia, NoMediaIsRefused) {
    World w(320, 240);
    ASSERT_NE(w.pm, nullptr);
    // A 320 x 240 '2vuy' picture needs 153600 bytes, so the call has to refuse before it writes
    // into these 16.
    Handle data = NewHandle(16);
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    EXPECT_EQ(CompressMediaImage(nullptr, w.pm, &w.rect, codecNormalQuality, FOUR_CHAR_CODE("2vuy"),
                                 desc, *data),
              paramErr);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeHandle(data);
}
