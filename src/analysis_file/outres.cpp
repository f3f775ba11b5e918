// Writer of the analysis file, format version 3.
#include "analysis_file/analysis_file.h"

#include <cstdio>
#include <cstdlib>

#include "runstate/runstate.h"

int outres(const char *path, const char *moviename) {
    FILE *f = std::fopen(path, "wb");
    if (!f) {
        std::printf("unable to open %s\n", path);
        std::fflush(stdout);
        std::exit(-1);
    }
    std::fputs("VERSION3\n", f);
    std::fprintf(f, "%s\n", moviename);
    for (int k = 0; k < numrx; k++) {
        const framerec &r = rx[k];
        std::fprintf(f, "f:%d v:%d r1:%lf r2:%lf mt:%d xtoy: %lf avg: %lf\n", k, r.v, r.r1, r.r2,
                     r.mt, r.xtoy, r.avg);
    }
    // A short write (a full disk) would leave a truncated file behind that
    // later reads as a shorter movie: report it instead of ending quietly.
    bool failed = std::ferror(f) != 0;
    failed = (std::fclose(f) != 0) || failed;
    if (failed) {
        std::printf("unable to write %s\n", path);
        std::fflush(stdout);
        std::exit(-1);
    }
    return 0;
}
