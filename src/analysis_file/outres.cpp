// Writer of the analysis file, format version 3.
#include "analysis_file/analysis_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "runstate/runstate.h"
#include "tempfile/tempfile.h"

int outres(const records &recs, const detection &det, const char *path, const char *moviename,
           const char *temppath) {
    // Written under the temporary name, when there is one, and renamed at
    // the end: a reader finds the whole file under `path`, or none.
    // The temporary file is opened never through a link put in its place.
    FILE *f = temppath ? opentempforwriting(temppath) : std::fopen(path, "wb");
    if (!f)
        failrun("unable to open %s", path);
    std::fputs("VERSION3\n", f);
    // A line feed in the name would end its line early, and the file could
    // not be read back: control characters go in as \xNN. Other names are
    // written byte for byte.
    std::fprintf(f, "%s\n", escapecontrols(moviename).c_str());
    for (int k = 0; k < recs.numrx; k++) {
        const framerec &r = recs.rx[k];
        std::fprintf(f, "f:%d v:%d ", k, r.v);
        // What differs from a bottom-field-first 3:2 source goes on the first
        // line, in front of r1:, where readers that do not know it never look.
        if (k == 0 && det.gsfieldorder == topfieldfirst)
            std::fprintf(f, "%s%s ", analysisfieldorderkey, analysistopfirst);
        if (k == 0 && det.gscadences != cadences32)
            std::fprintf(f, "%s%s ", analysiscadencekey,
                         det.gscadences == cadences2332 ? analysiscadence2332
                                                        : analysiscadencemixed);
        if (r.matched)
            std::fprintf(f, "%s%lf %s%lf %s%lf ", analysiscombownkey, r.combown, analysiscomb1key,
                         r.comb1prev, analysiscomb2key, r.comb2prev);
        std::fprintf(f, "r1:%lf r2:%lf mt:%d xtoy: %lf avg: %lf\n", r.r1, r.r2, r.mt, r.xtoy,
                     r.avg);
    }
    // A short write (a full disk) would leave a truncated file behind that
    // later reads as a shorter movie: report it instead of ending quietly.
    // The cause: the errno of the failed write, or of the flush at the close.
    int err = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
    if (std::fclose(f) != 0 && err == 0)
        err = errno != 0 ? errno : EIO;
    if (err != 0) {
        const std::string temp =
            temppath ? std::string(" (in its temporary file ") + temppath + ")" : "";
        failrun("unable to write %s%s: %s", path, temp.c_str(), std::strerror(err));
    }
    if (temppath && std::rename(temppath, path) != 0)
        failrun("unable to write %s: %s", path, std::strerror(errno));
    return 0;
}
