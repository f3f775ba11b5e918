// Cadenzo: removes 3:2 pulldown from an interlaced NTSC QuickTime movie.
//
// One process is one run, chosen by the arguments: a report run on a stored
// analysis file, an analysis-only run, or a conversion run. Every stage
// reports its own failure and ends the process; the driver only orders them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "analysis_file/analysis_file.h"
#include "detect/detect.h"
#include "driver/runkind.h"
#include "runstate/runstate.h"
#include "measure/measure.h"
#include "movie/movie.h"
#include "mvu_utils/mvu_utils.h"
#include "reconstruct/reconstruct.h"

namespace {

void banner() {
    std::printf("\n");
    std::printf("Cadenzo - 3:2 pulldown removal for QuickTime movies\n\n");
    std::printf("This tool may be used and passed on freely.\n");
    std::printf("Its workings are described in the README that comes with it.\n");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    banner();
    nr_enter_movies();

    if (argc < 2) {
        std::printf("\n");
        std::printf("To remove 32 pulldown from a quicktime and save it in a new one:\n");
        std::printf("\n");
        std::printf("%s  inmovie.mov outmovie.mov\n", argv[0] ? argv[0] : "Cadenzo");
        std::printf("\n");
        return -1;
    }

    if (argc == 2) {
        std::printf("analysis of %s\n", argv[1]);
        loadmoin(argv[1], 1);
        moin(1);
        std::fflush(stdout);
        return 0;
    }

    const char *in = argv[1];
    const char *out = argv[2];
    mopenmovie(in);
    analyse2();

    if (isanalysisname(out)) {
        std::printf("writing result to %s\n", out);
        outres(out, in);
        std::fflush(stdout);
        return 0;
    }

    int code = moin(0);
    std::string resultname = std::string(out) + "." + std::to_string(code) + ".vtctxt";
    outres(resultname.c_str(), in);

    std::string tempname = "temp_" + std::to_string(getpid()) + "_" +
                           std::to_string(long(std::time(nullptr))) + ".mov";
    mopenoutmovie(tempname.c_str());
    if (gsremove == removepulldown)
        readandwriteframes24();
    mcloseoutmovie(tempname.c_str());
    ExitMovies();
    std::fflush(stdout);
    if (std::rename(tempname.c_str(), out) == 0)
        return 0;
    // The converted movie is still there under its temporary name: say where,
    // so that the work is not lost (for instance across file systems).
    int e = errno;
    std::fprintf(stderr, "could not rename %s to %s: %s\n", tempname.c_str(), out,
                 std::strerror(e));
    return -1;
}
