// Decoding speed: every frame of a 720 x 486 ProRes movie through the
// toolbox (stepping, loadframeintomem into an RGB24 buffer), against the
// ffmpeg program decoding the same movie to RGB24 with the same two
// threads. Both are timed in the same run; the counter "ratio" is the
// toolbox's frames per second over ffmpeg's (at least 0.8 is wanted).
//   ./build/bench/bench_decode
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "runstate/runstate.h"
#include "movie/movie.h"
#include "mvu_utils/mvu_utils.h"

namespace {

constexpr int kSeconds = 10;

const std::string &benchmovie() {
    static const std::string path = [] {
        std::string dir = "/tmp/cadenzo_bench_" + std::to_string(getpid());
        std::string p = dir + "/prores.mov";
        std::string cmd = "mkdir -p " + dir +
                          " && ffmpeg -nostdin -v error -y -f lavfi -i "
                          "testsrc2=size=720x486:rate=30000/1001 -t " +
                          std::to_string(kSeconds) + " -c:v prores_ks -profile:v 2 " + p;
        return std::system(cmd.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Every frame through the toolbox, as the analysis pass reads them.
int toolboxframes(const std::string &path) {
    sourcemovie src; // disposes of the movie when it goes
    src.gsmo = nr_new_movie_from_file(path.c_str());
    if (!src.gsmo)
        return 0;
    Rect box;
    GetMovieBox(src.gsmo, &box);
    src.gsmoxsize = box.right - box.left;
    src.gsmoysize = box.bottom - box.top;
    Rect rect{0, 0, short(src.gsmoysize), short(src.gsmoxsize)};
    GWorldPtr world = nullptr;
    QTNewGWorld(&world, k32ARGBPixelFormat, &rect, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    LockPixels(pm);
    SetGWorld(world, nullptr);
    std::vector<unsigned char> rgb(size_t(src.gsmoxsize) * size_t(src.gsmoysize) * 3);
    const OSType eyes = VisualMediaCharacteristic;
    TimeValue time = 0, next = 0, duration = 1;
    int frames = 1;
    loadframeintomem(src, 0, pm, rect, rgb.data());
    for (;;) {
        GetMovieNextInterestingTime(src.gsmo, nextTimeMediaSample, 1, &eyes, time, 0x10000, &next,
                                    &duration);
        if (duration == 0)
            break;
        loadframeintomem(src, next, pm, rect, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
        time = next;
        frames++;
    }
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(world);
    return frames;
}

void BM_DecodeAgainstFfmpeg(benchmark::State &state) {
    const std::string &path = benchmovie();
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    nr_enter_movies();
    const std::string ffmpeg = "ffmpeg -nostdin -v error -threads 2 -i " + path +
                               " -pix_fmt rgb24 -f rawvideo -y /dev/null";
    double ours = 0, theirs = 0;
    int frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frames = toolboxframes(path);
        ours += seconds(t0);
        t0 = std::chrono::steady_clock::now();
        if (std::system(ffmpeg.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        theirs += seconds(t0);
    }
    const double runs = double(state.iterations());
    state.counters["frames"] = frames;
    state.counters["toolbox_fps"] = frames * runs / ours;
    state.counters["ffmpeg_fps"] = frames * runs / theirs;
    state.counters["ratio"] = theirs / ours;
    std::printf("decode: toolbox %.1f fps, ffmpeg %.1f fps, ratio %.2f (2 threads each)\n",
                frames * runs / ours, frames * runs / theirs, theirs / ours);
}
BENCHMARK(BM_DecodeAgainstFfmpeg)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
