// The whole job on movies made by ffmpeg: film frames at 24000/1001,
// telecined bottom field first into '2vuy', 'v210', ProRes 'apcn' and DV movies with
// PCM sound that clicks at known film frames, converted by the Cadenzo
// executable and judged by decoding the result with ffmpeg: frame count and
// rate, every frame against its film frame, the sound's sync at start and
// end, the whole source frames taken over unchanged, GStreamer's playing of
// the result, the copied tracks, and the conversion's files and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "e2e/movie_check.h"
#include "support/child_process.h"

namespace {

// Film frames that click in the sound: one early, two late in the movie.
const int kClickFrames[] = {10, 40, 62};
constexpr double kFilmFrame = 1001.0 / 24000.0; // seconds
constexpr double kSyncTolerance = 0.001;        // seconds between a click and its picture

std::string clicksound() {
    // 2 ms clicks at the film frames' times, silence elsewhere.
    std::string e;
    for (int j : kClickFrames) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%sbetween(t,%.6f,%.6f)", e.empty() ? "" : "+",
                      j * kFilmFrame, j * kFilmFrame + 0.002);
        e += buf;
    }
    return "-f lavfi -i \"aevalsrc='0.8*(" + e + ")':s=48000:d=3\" ";
}

struct Codec {
    const char *name;
    const char *tag;    // four-character code
    const char *film;   // film movie made for it
    const char *encode; // ffmpeg options of the telecined source
    // ffmpeg options encoding the film frames directly, from the 8-bit RGB
    // frames that the tool works on
    const char *direct;
    const char *pixfmt; // decoded form the frames are compared in
    bool lossy;
    // The decoder's own format and its planes (bytes per row, rows), and the
    // bits per sample: built frames are compared with weaves in it.
    const char *native;
    std::vector<std::pair<size_t, size_t>> planes;
    int bits;
};

const std::vector<std::pair<size_t, size_t>> k422p10 = {{1440, 486}, {720, 486}, {720, 486}};

const Codec kCodecs[] = {
    {"2vuy",
     "2vuy",
     "film486.mov",
     "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy",
     "",
     "uyvy422",
     false,
     "uyvy422",
     {{1440, 486}},
     8},
    {"v210", "v210", "film486.mov", "-c:v v210", "", "uyvy422", false, "yuv422p10le", k422p10, 10},
    {"apcn", "apcn", "film486.mov", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le",
     "-vf format=rgb24 -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le", "uyvy422", true,
     "yuv422p10le", k422p10, 10},
    {"dv",
     "dvc ",
     "film480.mov",
     "-c:v dvvideo -pix_fmt yuv411p",
     "-vf format=rgb24 -c:v dvvideo -pix_fmt yuv411p",
     "yuv411p",
     true,
     "yuv411p",
     {{720, 480}, {180, 480}, {180, 480}},
     8},
};

// Film: 72 progressive frames at 24000/1001, every one different: slowly
// turning colour gradients under a moving grey test pattern, so that colour
// changes smoothly across the picture as in a film transfer. The gradients'
// seed is fixed: the test processes of this executable may each make the
// film, and the telecined movie made from one process's film is compared
// with the film another process left.
std::string film(const std::string &name) {
    const std::string size = name == "film480.mov" ? "720x480" : "720x486";
    return makeonce(name, "-f lavfi -i gradients=s=" + size +
                              ":r=24000/1001:d=3.003:speed=0.03:seed=1:c0=0x3050a0:"
                              "c1=0xe0a040:c2=0x40c060:nb_colors=3 -f lavfi -i testsrc2=s=" +
                              size +
                              ":r=24000/1001:d=3.003 -filter_complex "
                              "\"[1:v]format=gray,format=rgb24[t];[0:v]format=rgb24[g];"
                              "[g][t]blend=all_mode=overlay:all_opacity=0.35\" "
                              "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy");
}

// The film telecined bottom field first to 29.97, in the codec, with the
// click sound and a colour description.
std::string telecined(const Codec &c) {
    std::string f = film(c.film);
    if (f.empty())
        return {};
    return makeonce(std::string("tc_") + c.name + ".mov",
                    "-i " + shellquote(f) + " " + clicksound() +
                        "-vf telecine=first_field=bottom,setfield=bff,setparams=color_primaries="
                        "smpte170m:color_trc=bt709:colorspace=smpte170m " +
                        c.encode +
                        " -color_primaries smpte170m -color_trc bt709 -colorspace smpte170m "
                        "-c:a pcm_s16le -shortest");
}

// The md5 of every decoded video frame, in order.
std::vector<std::string> framemd5s(const std::string &path) {
    std::string out = runcommand("ffmpeg -nostdin -v error -i " + shellquote(path) +
                                 " -map 0:v:0 -f framemd5 - 2>/dev/null | grep -v '^#' | "
                                 "cut -d, -f6")
                          .out;
    std::vector<std::string> md5;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            md5.push_back(line);
    return md5;
}

struct RunResult {
    CommandResult r;
    std::string err; // standard error
    std::string dir;
};

// Runs Cadenzo in `dir` (its working directory) with the arguments given.
RunResult cadenzo(const std::string &dir, const std::string &args) {
    RunResult run;
    run.dir = dir;
    std::string errfile = std::string(CADENZO_TEST_TMP) + "/stderr" + std::to_string(getpid());
    run.r = runcommand("cd " + shellquote(dir) + " && " + cadenzocommand() + " " + args + " 2>" +
                       shellquote(errfile));
    std::ifstream f(errfile);
    run.err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    std::remove(errfile.c_str());
    return run;
}

std::vector<std::string> tempmovies(const std::string &dir) {
    std::string out = runcommand("ls " + shellquote(dir) + " | grep '^temp_.*\\.mov$'").out;
    std::vector<std::string> names;
    size_t p = 0, q;
    while ((q = out.find('\n', p)) != std::string::npos) {
        names.push_back(out.substr(p, q - p));
        p = q + 1;
    }
    return names;
}

std::string slurp(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void PrintTo(const Codec &c, std::ostream *os) {
    *os << c.name;
}

class Convert : public ::testing::TestWithParam<Codec> {};

TEST_P(Convert, RebuildsTheFilmFramesAtFilmRateWithTheSoundInSync) {
    const Codec &c = GetParam();
    std::string src = telecined(c);
    ASSERT_FALSE(src.empty());
    std::string dir = testdir();
    RunResult run = cadenzo(dir, shellquote(src) + " out.mov");
    ASSERT_EQ(run.r.status, 0) << run.r.out << run.err;
    std::string out = dir + "/out.mov";
    EXPECT_NE(run.r.out.find("done processing"), std::string::npos);
    EXPECT_TRUE(tempmovies(dir).empty()) << "the temporary movie is gone after success";
    EXPECT_EQ(access((out + ".0.vtctxt").c_str(), R_OK), 0);
    EXPECT_EQ(readwarnings(out), "");

    // One video track in the source's codec, marked progressive, with the
    // source's colour; the sound copied as it was.
    std::string v = probe(out, "stream=codec_type", "");
    EXPECT_EQ(v, "codec_type=video\ncodec_type=audio\n");
    std::string pv = probe(out,
                           "stream=codec_name,codec_tag_string,field_order,color_primaries,"
                           "color_transfer,color_space",
                           "v");
    std::string ps = probe(src, "stream=codec_name,codec_tag_string", "v");
    EXPECT_EQ(probevalue(pv, "codec_tag_string"), probevalue(ps, "codec_tag_string"));
    EXPECT_EQ(probevalue(pv, "codec_name"), probevalue(ps, "codec_name"));
    EXPECT_EQ(probevalue(pv, "field_order"), "progressive");
    // SMPTE 170M primaries, BT.709 transfer, SMPTE 170M matrix: 6/1/6.
    EXPECT_EQ(colrof(src), "6/1/6");
    EXPECT_EQ(colrof(out), colrof(src));
    EXPECT_EQ(probevalue(probe(out, "stream=codec_tag_string", "a"), "codec_tag_string"), "sowt");

    // 4 frames for every 5 of the content range, which the sound spans.
    std::vector<double> t = frametimes(out);
    std::vector<int16_t> sound = decodeaudio(out);
    ASSERT_GE(t.size(), 40u);
    double range = double(sound.size()) / 48000.0;
    EXPECT_NEAR(double(t.size()), 0.8 * range * 30000.0 / 1001.0, 1.01);
    EXPECT_NEAR(double(t.size()) * kFilmFrame, range, kFilmFrame);
    // The rate: 24000/1001 within 0.05 percent.
    double rate = double(t.size() - 1) / (t.back() - t.front());
    EXPECT_NEAR(rate, 24000.0 / 1001.0, 24000.0 / 1001.0 * 0.0005);
    // No drift: every sample lasts exactly 1001 units of 1/24000 s, so that
    // both rates read 24000/1001 and nothing looks like a variable rate.
    std::string timing = probe(out, "stream=time_base,r_frame_rate,avg_frame_rate", "v");
    EXPECT_EQ(timing, "r_frame_rate=24000/1001\navg_frame_rate=24000/1001\ntime_base=1/24000\n");
    // The sound lasts as long as the pictures, within one frame.
    double vdur = std::atof(probevalue(probe(out, "stream=duration", "v"), "duration").c_str());
    EXPECT_NEAR(range, vdur, kFilmFrame);

    // Every output frame is one film frame, the next one each time.
    const size_t fb = probevalue(pv, "codec_name") == "dvvideo" ? 720 * 480 * 3 / 2 : 720 * 486 * 2;
    std::string frames = decodevideo(out, c.pixfmt);
    std::string filmframes = decodevideo(film(c.film), c.pixfmt);
    std::string direct;
    if (c.lossy) {
        std::string d = dir + "/direct.mov";
        ASSERT_TRUE(
            ffmpeg("-i " + shellquote(film(c.film)) + " " + c.direct + " " + shellquote(d)));
        direct = decodevideo(d, c.pixfmt);
        ASSERT_EQ(direct.size(), filmframes.size());
    }
    ASSERT_EQ(frames.size(), t.size() * fb);
    ASSERT_EQ(filmframes.size(), 72 * fb);
    auto f = [&](const std::string &s, size_t k) {
        return reinterpret_cast<const unsigned char *>(s.data()) + k * fb;
    };
    size_t first = 0;
    double best = -1;
    for (size_t j = 0; j < 72; j++) {
        double p = psnr(f(frames, 0), f(filmframes, j), fb);
        if (p > best) {
            best = p;
            first = j;
        }
    }
    ASSERT_LE(first + t.size(), 72u);
    double worst = 99;
    for (size_t k = 0; k < t.size(); k++) {
        size_t j = first + k;
        double p = psnr(f(frames, k), f(filmframes, j), fb);
        double need = c.lossy ? psnr(f(direct, j), f(filmframes, j), fb) - 1.0 : 40.0;
        EXPECT_GE(p, need) << "output frame " << k << " against film frame " << j;
        worst = std::min(worst, p - need);
        // Nearer to its own film frame than to either neighbour: a frame
        // that mixed two pictures would not be.
        for (size_t n : {j - 1, j + 1}) {
            if (n < 72) {
                EXPECT_GT(p, psnr(f(frames, k), f(filmframes, n), fb) + 3.0) << "frame " << k;
            }
        }
    }
    std::printf("%s: %zu frames from film frame %zu, PSNR margin %.2f dB, rate %.5f\n", c.name,
                t.size(), first, worst, rate);

    // Whole frames: where one source frame holds a film picture in both its
    // fields, the output sample is that source sample, so it decodes to
    // exactly what the source frame decodes to; with 3:2 pulldown that is at
    // least two pictures of every four. They come in the source's order.
    std::vector<std::string> srcmd5 = framemd5s(src), outmd5 = framemd5s(out);
    ASSERT_EQ(outmd5.size(), t.size());
    size_t copied = 0, at = 0;
    for (const std::string &m : outmd5) {
        auto it = std::find(srcmd5.begin() + long(at), srcmd5.end(), m);
        if (it == srcmd5.end())
            continue;
        copied++;
        at = size_t(it - srcmd5.begin()) + 1;
    }
    std::printf("%s: %zu of %zu frames copied whole\n", c.name, copied, t.size());
    EXPECT_GE(copied * 2, t.size() - 2);
    // Built frames: the weave of two source frames made at the source's own
    // depth and format (lossless codecs: exactly; others: within the loss of
    // one encoding), never through 8-bit RGB.
    std::string srcnative = decodevideo(src, c.native), outnative = decodevideo(out, c.native);
    size_t nb = 0;
    for (const auto &pl : c.planes)
        nb += pl.first * pl.second;
    ASSERT_EQ(outnative.size(), t.size() * nb);
    const size_t nsrc = srcnative.size() / nb;
    auto weave = [&](size_t a) {
        // bottom field first: the even (later, top) rows of frame a, the odd
        // (earlier) ones of frame a + 1
        std::string w(nb, '\0');
        size_t off = 0;
        for (const auto &[row, rows] : c.planes) {
            for (size_t y = 0; y < rows; y++) {
                size_t from = (y % 2 ? a + 1 : a) * nb + off + y * row;
                std::memcpy(&w[off + y * row], &srcnative[from], row);
            }
            off += row * rows;
        }
        return w;
    };
    auto samplepsnr = [&](const std::string &x, const std::string &y) {
        if (c.bits == 8)
            return psnr(reinterpret_cast<const unsigned char *>(x.data()),
                        reinterpret_cast<const unsigned char *>(y.data()), x.size());
        double se = 0;
        for (size_t i = 0; i + 1 < x.size(); i += 2) {
            double d = double((unsigned char)x[i] | (unsigned char)x[i + 1] << 8) -
                       double((unsigned char)y[i] | (unsigned char)y[i + 1] << 8);
            se += d * d;
        }
        return se == 0 ? 99.0 : 10.0 * std::log10(1023.0 * 1023.0 * double(x.size() / 2) / se);
    };
    double worstbuilt = 99;
    std::vector<size_t> builtat;   // output frame of each built frame
    std::vector<size_t> weaveof;   // its weave: source frames a and a + 1
    std::vector<double> builtpsnr; // and its PSNR against that weave
    for (size_t k = 0; k < t.size(); k++) {
        if (std::find(srcmd5.begin(), srcmd5.end(), outmd5[k]) != srcmd5.end())
            continue; // copied
        std::string o = outnative.substr(k * nb, nb);
        // The source frames near the film picture's place: 5 for every 4.
        const size_t near = (first + k) * 5 / 4;
        double best = -1;
        size_t bestat = 0;
        for (size_t a = near > 4 ? near - 4 : 0; a + 1 < nsrc && a <= near + 4; a++) {
            double p = samplepsnr(o, weave(a));
            if (p > best) {
                best = p;
                bestat = a;
            }
        }
        worstbuilt = std::min(worstbuilt, best);
        builtat.push_back(k);
        weaveof.push_back(bestat);
        builtpsnr.push_back(best);
    }
    std::printf("%s: %zu built frames, worst %.2f dB from their weave\n", c.name, builtat.size(),
                worstbuilt);
    EXPECT_GT(builtat.size(), 0u);
    EXPECT_GE(worstbuilt, c.lossy ? 45.0 : 99.0);
    if (c.lossy && !weaveof.empty()) {
        // The weaves themselves encoded once by ffmpeg with the tool's encoder
        // and settings, progressive: straight from the decoder's samples (the
        // reference, all that one encoding of a perfect weave loses) and
        // through 8-bit RGB as the tool's RGB path takes a frame (to RGB
        // with bicubic chroma over the full width, back, both with accurate
        // rounding; measured, this gives the same PSNR to 0.0001 dB as the
        // tool's own RGB path). Each built frame must come within
        // kReferenceSlack of the reference and be nearer to its weave than
        // the RGB path's frame, per frame (fixed movies and encoders: the
        // figures do not vary from run to run). Measured, built frames equal
        // the reference and beat the RGB path by 1.48 dB at the least in
        // ProRes, by only 0.02 dB at the least (0.04 on average) in DV, 8 bits
        // either way, where the RGB path loses little more than rounding.
        constexpr double kReferenceSlack = 0.5; // dB
        const char *const kThroughRgb =
            "-vf scale=flags=bicubic+accurate_rnd+full_chroma_int,format=rgb24,"
            "scale=flags=bicubic+accurate_rnd ";
        std::string raw;
        for (size_t a : weaveof)
            raw += weave(a);
        const std::string weaves = dir + "/weaves.raw";
        std::ofstream(weaves, std::ios::binary) << raw;
        // Lossy natives are planar: the luma plane's row holds the width.
        const size_t width = c.planes[0].first / (c.bits > 8 ? 2 : 1);
        const std::string in = std::string("-f rawvideo -pix_fmt ") + c.native + " -s " +
                               std::to_string(width) + "x" + std::to_string(c.planes[0].second) +
                               " -r 30000/1001 -i " + shellquote(weaves) + " ";
        const std::string ref = dir + "/reference.mov", rgb = dir + "/rgbpath.mov";
        ASSERT_TRUE(ffmpeg(in + c.encode + " " + shellquote(ref) + " " + kThroughRgb + c.encode +
                           " " + shellquote(rgb)));
        const std::string refnative = decodevideo(ref, c.native),
                          rgbnative = decodevideo(rgb, c.native);
        ASSERT_EQ(refnative.size(), raw.size());
        ASSERT_EQ(rgbnative.size(), raw.size());
        double margin = 99, gain = 99, refsum = 0, oursum = 0, rgbsum = 0;
        for (size_t i = 0; i < weaveof.size(); i++) {
            const std::string w = raw.substr(i * nb, nb);
            const double r = samplepsnr(refnative.substr(i * nb, nb), w);
            const double g = samplepsnr(rgbnative.substr(i * nb, nb), w);
            EXPECT_GE(builtpsnr[i], r - kReferenceSlack)
                << "output frame " << builtat[i] << " against its weave encoded once";
            EXPECT_GT(builtpsnr[i], g)
                << "output frame " << builtat[i] << " against the RGB path's";
            margin = std::min(margin, builtpsnr[i] - r);
            gain = std::min(gain, builtpsnr[i] - g);
            refsum += r;
            oursum += builtpsnr[i];
            rgbsum += g;
        }
        const double n = double(weaveof.size());
        std::printf(
            "%s: built frames %.2f dB from their weave (mean), reference %.2f, RGB path "
            "%.2f; worst margin to the reference %.2f dB, worst gain over the RGB path %.2f dB\n",
            c.name, oursum / n, refsum / n, rgbsum / n, margin, gain);
    }

    // GStreamer plays it to the end without a warning.
    CommandResult gst = runcommand("gst-launch-1.0 -q filesrc location=" + shellquote(out) +
                                   " ! qtdemux ! decodebin ! fakesink 2>&1");
    EXPECT_EQ(gst.status, 0) << gst.out;
    EXPECT_EQ(gst.out, "");

    // Sync: each click sounds when its film frame is shown, within a
    // millisecond, at the start as at the end.
    std::vector<long> clicks = clickstarts(sound, 8000, 4800);
    int checked = 0;
    for (int j : kClickFrames) {
        if (j < int(first) || j >= int(first + t.size()))
            continue;
        double shown = t[size_t(j) - first];
        auto near = std::find_if(clicks.begin(), clicks.end(), [&](long s) {
            return std::abs(double(s) / 48000.0 - shown) < 0.2;
        });
        ASSERT_NE(near, clicks.end()) << "click of film frame " << j;
        double offset = double(*near) / 48000.0 - shown;
        std::printf("%s: click of film frame %d at %+.2f ms\n", c.name, j, offset * 1000.0);
        EXPECT_LE(std::abs(offset), kSyncTolerance) << "film frame " << j;
        checked++;
    }
    EXPECT_GE(checked, 2);
}

INSTANTIATE_TEST_SUITE_P(Codecs, Convert, ::testing::ValuesIn(kCodecs),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ConvertRuns, AnalysisOnlyWritesTheConversionsAnalysisFile) {
    std::string src = telecined(kCodecs[0]);
    ASSERT_FALSE(src.empty());
    std::string dir = testdir();
    ASSERT_EQ(runcommand("cp " + shellquote(src) + " " + shellquote(dir + "/in.mov")).status, 0);
    RunResult a = cadenzo(dir, "in.mov a.tcvtxt");
    ASSERT_EQ(a.r.status, 0) << a.r.out;
    RunResult c = cadenzo(dir, "in.mov c.mov");
    ASSERT_EQ(c.r.status, 0) << c.r.out;
    std::string analysis = slurp(dir + "/a.tcvtxt");
    EXPECT_GT(analysis.size(), 1000u);
    EXPECT_EQ(analysis, slurp(dir + "/c.mov.0.vtctxt"));
}

TEST(ConvertRuns, WithoutCadenceTheVideoIsCopiedOverTheContentRange) {
    std::string src =
        makeonce("progressive.mov",
                 "-f lavfi -i testsrc2=size=720x486:rate=30000/1001:duration=3 " + clicksound() +
                     "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -c:a pcm_s16le -shortest");
    ASSERT_FALSE(src.empty());
    std::string dir = testdir();
    RunResult run = cadenzo(dir, shellquote(src) + " out.mov");
    ASSERT_EQ(run.r.status, 0) << run.r.out;
    EXPECT_NE(run.r.out.find("movie might need to get flattened via mvpack"), std::string::npos);
    EXPECT_EQ(access((dir + "/out.mov.-1.vtctxt").c_str(), R_OK), 0);
    std::string out = dir + "/out.mov";
    EXPECT_EQ(readwarnings(out), "");
    EXPECT_EQ(probe(out, "stream=codec_type,codec_tag_string"),
              "codec_type=video\ncodec_tag_string=2vuy\ncodec_type=audio\n"
              "codec_tag_string=sowt\n");
    // The samples are the source's own: each written video packet is one of
    // the source's, in order, with none left out in between.
    auto packets = [](const std::string &m) {
        return runcommand("ffmpeg -v error -i " + shellquote(m) +
                          " -map 0:v -c copy -f framemd5 - 2>/dev/null | grep -v '^#' | "
                          "cut -d, -f6")
            .out;
    };
    std::string o = packets(out), s = packets(src);
    ASSERT_GT(o.size(), 33u * 40);
    EXPECT_NE(s.find(o), std::string::npos);
    std::vector<int16_t> sound = decodeaudio(out);
    double vdur = std::atof(probevalue(probe(out, "stream=duration", "v"), "duration").c_str());
    EXPECT_NEAR(double(sound.size()) / 48000.0, vdur, 1001.0 / 30000.0);
}

// A 10-bit source keeps its 10 bits in every output frame, the built ones
// included: a gradient of 1024 levels (880 in video range) under moving
// pictures, telecined into 'v210', keeps far more than 8 bits' 256 levels.
TEST(ConvertRuns, TenBitSourcesKeepTenBitsInEveryFrame) {
    std::string src = makeonce(
        "gradient10.mov",
        "-f lavfi -i testsrc2=s=1024x120:r=24000/1001:d=3.003,format=yuv422p10le -f lavfi -i "
        "color=black:s=1024x60:r=24000/1001:d=3.003,format=yuv422p10le,"
        "geq=lum='X':cb=512:cr=512 -filter_complex "
        "\"[0:v]crop=1024:60:0:0[top];[top][1:v]vstack,telecine=first_field=bottom,"
        "setfield=bff\" -c:v v210");
    ASSERT_FALSE(src.empty());
    std::string dir = testdir();
    RunResult run = cadenzo(dir, shellquote(src) + " out.mov");
    ASSERT_EQ(run.r.status, 0) << run.r.out << run.err;
    std::string out = dir + "/out.mov";
    std::vector<std::string> srcmd5 = framemd5s(src), outmd5 = framemd5s(out);
    std::string luma =
        runcommand("ffmpeg -nostdin -v error -i " + shellquote(out) +
                   " -vf crop=1024:50:0:65 -f rawvideo -pix_fmt gray10le - 2>/dev/null")
            .out;
    const size_t fb = 1024 * 50 * 2;
    ASSERT_EQ(luma.size(), outmd5.size() * fb);
    size_t built = 0;
    for (size_t k = 0; k < outmd5.size(); k++) {
        std::vector<bool> seen(1024);
        for (size_t i = 0; i + 1 < fb; i += 2)
            seen[((unsigned char)luma[k * fb + i] | (unsigned char)luma[k * fb + i + 1] << 8) &
                 1023] = true;
        const long levels = std::count(seen.begin(), seen.end(), true);
        EXPECT_GT(levels, 256) << "output frame " << k;
        if (std::find(srcmd5.begin(), srcmd5.end(), outmd5[k]) == srcmd5.end())
            built++;
    }
    EXPECT_GT(built, 0u);
}

TEST(ConvertRuns, TooShortASourceIsRefusedBeforeAnyOutput) {
    std::string src = makeonce("one.mov", "-f lavfi -i testsrc2=size=720x486:rate=30000/1001 "
                                          "-frames:v 1 -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy");
    ASSERT_FALSE(src.empty());
    std::string dir = testdir();
    RunResult run = cadenzo(dir, shellquote(src) + " out.mov");
    EXPECT_EQ(run.r.status, 255);
    EXPECT_NE(run.err.find("at least 2 are needed"), std::string::npos) << run.err;
    EXPECT_EQ(runcommand("ls -A " + shellquote(dir)).out, "");
}

TEST(ConvertRuns, TheWorkingDirectoryNeedsNoWriteAccess) {
    std::string src = telecined(kCodecs[0]);
    ASSERT_FALSE(src.empty());
    std::string dir = testdir();
    // No file can be made in /proc, whoever runs the test: every file of the
    // run goes beside the output.
    RunResult run = cadenzo("/proc", shellquote(src) + " " + shellquote(dir + "/out.mov"));
    EXPECT_EQ(run.r.status, 0) << run.r.out << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> files = listfolder(dir);
    EXPECT_EQ(files, (std::vector<std::string>{"out.mov", "out.mov.0.vtctxt"}));
}

// The final rename fails when the output's name has become a folder while
// the movie was being made: the complete movie stays under its temporary
// name beside the output, and one line on standard error says where.
TEST(ConvertRuns, AFailedRenameLeavesTheTemporaryMovieAndNamesIt) {
    std::string src = telecined(kCodecs[0]);
    ASSERT_FALSE(src.empty());
    std::string dir = testdir();
    std::string target = dir + "/out.mov";
    std::string errpath = dir + "/../stderr_rename.txt";
    Child child = startchild(CADENZO_BIN, {src, target}, errpath);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(readuntil(child, [](const std::string &got) {
        return got.find("processing") != std::string::npos;
    })) << child.got;
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    waitchild(child);
    std::string err = slurp(errpath);
    std::remove(errpath.c_str());
    ASSERT_TRUE(WIFEXITED(child.waitstatus));
    EXPECT_EQ(WEXITSTATUS(child.waitstatus), 255);
    EXPECT_NE(child.got.find("done processing"), std::string::npos) << child.got;
    std::vector<std::string> temps = tempmovies(dir);
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(readwarnings(dir + "/" + temps[0]), "");
    EXPECT_EQ(probe(dir + "/" + temps[0], "stream=codec_type"),
              "codec_type=video\ncodec_type=audio\n");
    // One line on standard error: the temporary movie, the output path and
    // the system's reason.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(dir + "/" + temps[0]), std::string::npos) << err;
    EXPECT_NE(err.find(target), std::string::npos) << err;
    EXPECT_NE(err.find("Is a directory"), std::string::npos) << err;
}

} // namespace
