// Cadenzo: removes 3:2 pulldown from an interlaced NTSC QuickTime movie.
//
// One process is one run, chosen by the arguments after the options: a
// report run on a stored analysis file, an analysis-only run, or a
// conversion run. Every stage reports its own failure and ends the process;
// the driver orders them, and before any work makes sure that the run
// cannot harm the source and can write its output. The files of a run are
// made under temporary names beside the output and renamed into place when
// complete; a run that fails or is stopped leaves none of them behind.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis_file/analysis_file.h"
#include "detect/detect.h"
#include "console/console.h"
#include "driver/options.h"
#include "driver/outputs.h"
#include "driver/runfiles.h"
#include "driver/runkind.h"
#include "runstate/resultcodes.h"
#include "runstate/runstate.h"
#include "measure/measure.h"
#include "movie/movie.h"
#include "mvu_utils/mvu_utils.h"
#include "plot/plot.h"
#include "reconstruct/reconstruct.h"

namespace {

// The exit status of a failed run.
constexpr int kFailureStatus = 255;

// Every result code the detection gives (runstate/resultcodes.h); a
// conversion's analysis file carries one in its name.
constexpr const auto &kResultCodes = allresultcodes;
constexpr int kResultCodeCount = int(resultcodecount);
// A run takes at most a source and an output.
constexpr size_t kMostFileNames = 2;
// The longest ending a conversion adds to the output's name for its
// analysis file: "." code ".vtctxt".
constexpr size_t kLongestAnalysisEnding = 1 + longestresultcodewidth() + sizeof ".vtctxt" - 1;

void banner() {
    std::printf("\n");
    std::printf("Cadenzo - 3:2 pulldown removal for QuickTime movies\n\n");
    std::printf("This tool may be used and passed on freely.\n");
    std::printf("Its workings are described in the README that comes with it.\n");
    std::printf("\n");
}

void version() {
    std::printf("Cadenzo %s\n", CADENZO_VERSION);
    std::printf("movie toolbox on FFmpeg: %s\n", GetMoviesLibraryVersions());
}

// The file names' checks before any work: one or two, none empty. Ends the
// run on failure.
void checkfilenames(const std::vector<std::string> &names) {
    for (const std::string &name : names)
        if (name.empty())
            failrun("Cadenzo: an empty file name; refused");
    if (names.size() > kMostFileNames)
        failrun("Cadenzo: more file names than a source and an output ('%s' is the third); "
                "refused",
                names[kMostFileNames].c_str());
}

// True when something (a link too) is at `path`.
bool isthere(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The end of a refusal's line: "so that it stays as it is" only about a file
// that is there (a name the system cannot look up, too long for one, names
// none).
const char *refusedending(const std::string &path) {
    return isthere(path) ? "; refused, so that it stays as it is" : "; refused";
}

// A lone "-" names standard output as an output, standard input as an input:
// no movie or page can be written to the one, and a run reads its source or
// analysis file twice, which the other cannot give. `role` names the file in
// the line ("the output", "the source", ...). Ends the run on such a name.
void checknotstandardoutput(const std::string &name, const char *role, const char *what) {
    if (name == "-")
        failrun("Cadenzo: %s - names standard output, where %s cannot be written; refused (a "
                "file named - is ./-)",
                role, what);
}

void checknotstandardinput(const std::string &name, const char *role) {
    if (name == "-")
        failrun("Cadenzo: %s - names standard input, which cannot be read twice; refused (a "
                "file named - is ./-)",
                role);
}

// A run reads its source, or a report run its analysis file, more than once:
// only a regular file (or a link to one) gives the same bytes again. Checked
// with stat, before any open: a FIFO opened here would wait for a writer.
// Ends the run on a folder, pipe, device or socket; a name that is not there
// fails later, at the open, with the system's reason.
void checkinput(const std::string &path, const char *role) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        failrun("Cadenzo: %s %s is a folder", role, escapecontrols(path).c_str());
    if (!S_ISREG(st.st_mode))
        failrun("Cadenzo: %s %s is not a regular file: a pipe or device cannot be read twice", role,
                escapecontrols(path).c_str());
}

// The checks made before any work: the source is never an output, and the
// output's folder takes the run's files. Ends the run on failure.
void checkoutput(const std::string &in, const std::string &out, bool analysisonly) {
    if (samefile(in, out))
        failrun("Cadenzo: the output %s is the source %s itself; refused, so that the source "
                "stays as it is",
                out.c_str(), in.c_str());
    if (!analysisonly)
        for (int code : kResultCodes)
            if (samefile(in, resultname(out, code)))
                failrun("Cadenzo: the analysis file %s would replace the source %s; refused, "
                        "choose another output name",
                        resultname(out, code).c_str(), in.c_str());
    const std::string folder = folderof(out);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        failrun("Cadenzo: the output's folder %s cannot be used: %s", folder.c_str(),
                std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        failrun("Cadenzo: the output's folder %s is not a folder", folder.c_str());
    // Before any check of the names the run writes: a name too long for the
    // folder cannot be looked up, and its check would fail for that reason
    // alone.
    long namemax = pathconf(folder.c_str(), _PC_NAME_MAX);
    size_t longest = nameof(out).size() + (analysisonly ? 0 : kLongestAnalysisEnding);
    if (namemax > 0 && longest > size_t(namemax))
        failrun("Cadenzo: the output's name %s is too long for its folder (%zu characters "
                "with the analysis file's ending, at most %ld)",
                nameof(out).c_str(), longest, namemax);
    if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        failrun("Cadenzo: the output %s is a folder", out.c_str());
    // Only a regular file the user named is replaced (no device, FIFO,
    // socket or link); the analysis files whose names the run makes up only
    // when an earlier run wrote them.
    std::string why = whyrefused(out, OutputKind::Named);
    if (!why.empty())
        failrun("Cadenzo: the output %s %s%s", out.c_str(), why.c_str(), refusedending(out));
    if (!analysisonly)
        for (int code : kResultCodes) {
            const std::string name = resultname(out, code);
            why = whyrefused(name, OutputKind::Analysis);
            if (!why.empty())
                failrun("Cadenzo: the analysis file %s %s%s (%schoose another output name)",
                        name.c_str(), why.c_str(), refusedending(name),
                        isthere(name) ? "remove it or " : "");
        }
}

// Removes what runs that were killed left in the folders of the run's files
// (`page` may be empty).
void removeleftovers(const std::string &out, const std::string &page) {
    removestaletemps(folderof(out));
    if (!page.empty() && folderof(page) != folderof(out))
        removestaletemps(folderof(page));
}

// Makes a temporary file of the run in the output's folder; this is also the
// test that the folder takes new files. Ends the run on failure.
std::string maketemp(TempFile which, const std::string &out, const char *ext) {
    std::string path = tempname(out, ext);
    int err = makeowned(which, path);
    if (err != 0)
        failrun("Cadenzo: cannot make %s in the output's folder %s: %s", path.c_str(),
                folderof(out).c_str(), std::strerror(err));
    return path;
}

// The checks of --plot before any work: the page is neither the run's input
// nor one of its other outputs, and its folder is there. Ends the run on
// failure.
void checkpage(const std::string &page, const std::string &input,
               const std::vector<std::string> &outputs) {
    if (samefile(input, page))
        failrun("Cadenzo: the page %s is the input %s itself; refused, so that the input stays "
                "as it is",
                page.c_str(), input.c_str());
    for (const std::string &out : outputs)
        if (out == page || samefile(out, page))
            failrun("Cadenzo: the page %s would replace the run's output %s; refused, choose "
                    "another name",
                    page.c_str(), out.c_str());
    const std::string folder = folderof(page);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        failrun("Cadenzo: the page's folder %s cannot be used: %s", folder.c_str(),
                std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        failrun("Cadenzo: the page's folder %s is not a folder", folder.c_str());
    if (stat(page.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        failrun("Cadenzo: the page %s is a folder", page.c_str());
    // A mistyped name must not cost a file: only an earlier page is
    // replaced.
    const std::string why = whyrefused(page, OutputKind::Page);
    if (!why.empty())
        failrun("Cadenzo: the page %s %s%s", page.c_str(), why.c_str(), refusedending(page));
}

// Writes the cadence page through its temporary file once the detection is
// done. Ends the run on failure.
void writepage(const std::string &page, const std::string &temp, const std::string &source,
               const records &recs, const detection &det, int code, int bestgap) {
    plotheading heading;
    heading.source = nameof(source);
    heading.code = code;
    heading.bestgap = bestgap;
    std::string error;
    if (writeplot(page, temp, recs, det, heading, error) != 0)
        failrun("Cadenzo: %s", error.c_str());
    release(TempFile::Page);
    std::printf("cadence page written to %s\n", escapecontrols(page).c_str());
}

const char *cadencesname(cadencekinds kinds) {
    switch (kinds) {
    case cadences2332:
        return "2:3:3:2 cadence";
    case cadencesmixed:
        return "3:2 and 2:3:3:2 cadences";
    default:
        return "3:2 cadence";
    }
}

const char *ordername(fieldorder order) {
    return order == topfieldfirst ? "top field first" : "bottom field first";
}

// The field order the detection and the reconstruction work with, before
// the analysis file is written: the option's when one is given; else what
// the movie states (bottom field first when it states nothing), unless the
// cadence is found more clearly under the other order and the fields' match
// confirms it. The measured order is printed where it overrules the movie's,
// or where the movie states none and it is not bottom field first, and
// where the match keeps the presumed one.
void decidefieldorder(std::optional<fieldorder> option, const sourcemovie &src, const records &recs,
                      detection &det) {
    if (option) {
        det.gsfieldorder = *option;
        return;
    }
    const bool stated = src.gsstatedfieldorder.has_value();
    const fieldorder presumed = src.gsstatedfieldorder.value_or(bottomfieldfirst);
    det.gsfieldorder = measurefieldorder(recs, recs.numrx, presumed);
    // The cadence's measurement overrules the movie only where the fields
    // pair up that way as well.
    if (det.gsfieldorder != presumed && !matchconfirms(recs, recs.numrx, det.gsfieldorder)) {
        std::printf("INFO: field order measured: %s, but the fields do not pair that way: %s "
                    "kept\n",
                    ordername(det.gsfieldorder), ordername(presumed));
        det.gsfieldorder = presumed;
    } else if (stated && det.gsfieldorder != presumed)
        std::printf("INFO: field order measured: %s, where the movie states %s\n",
                    ordername(det.gsfieldorder), ordername(presumed));
    else if (!stated && det.gsfieldorder != bottomfieldfirst)
        std::printf("INFO: field order measured: %s (the movie states none)\n",
                    ordername(det.gsfieldorder));
}

// A report run: the detection on the measurements of a stored analysis
// file, its report printed (and the page written). The checks before any
// work, the page's temporary file, then the stages.
int reportrun(const Options &opts, const std::string &file) {
    const std::string &page = opts.plot;
    checknotstandardinput(file, "the analysis file");
    checkinput(file, "the analysis file");
    checkanalysisfile(file.c_str());
    std::string pagetemp;
    if (!page.empty()) {
        checkpage(page, file, {});
        removeleftovers(page, "");
        installcleanup();
        pagetemp = maketemp(TempFile::Page, page, "html");
    }
    std::printf("analysis of %s\n", escapecontrols(file).c_str());
    records recs;
    detection det;
    loadmoin(recs, det, file.c_str(), 1);
    // The option overrules the order the file records.
    if (opts.fieldorder)
        det.gsfieldorder = *opts.fieldorder;
    int bestgap = 0;
    const int code = moin(recs, det, 1, &bestgap);
    // A file that records its cadences and measurements that now give
    // others: the file was edited, or made by another version.
    if (det.gsrecordedcadences != cadences32 && det.gsrecordedcadences != det.gscadences)
        std::printf("WARNING: the analysis file records %s; its measurements give %s\n",
                    cadencesname(det.gsrecordedcadences), cadencesname(det.gscadences));
    if (!page.empty())
        writepage(page, pagetemp, file, recs, det, code, bestgap);
    std::fflush(stdout);
    return 0;
}

// The temporary files of an analysis-only run or a conversion, made beside
// their outputs before any work ("" for a file the run does not write).
struct runtemps {
    std::string analysis;
    std::string movie;
    std::string page;
};

// The checks of an analysis-only run or a conversion before any work: the
// names, the source, the outputs and the page. Ends the run on failure.
void checkconversion(const std::string &in, const std::string &out, const std::string &page,
                     bool analysisonly) {
    checknotstandardinput(in, "the source");
    checknotstandardoutput(out, "the output", analysisonly ? "an analysis file" : "a movie");
    checkinput(in, "the source");
    checkoutput(in, out, analysisonly);
    if (!page.empty()) {
        std::vector<std::string> outputs{out};
        if (!analysisonly)
            for (int code : kResultCodes)
                outputs.push_back(resultname(out, code));
        checkpage(page, in, outputs);
    }
}

// Clears what killed runs left and makes the run's temporary files. Ends the
// run on failure.
runtemps makeruntemps(const std::string &out, const std::string &page, bool analysisonly) {
    removeleftovers(out, page);
    installcleanup();
    runtemps temps;
    temps.analysis = maketemp(TempFile::Analysis, out, "vtctxt");
    // The movie's temporary file has the output's ending: the container is
    // chosen by the file's name.
    temps.movie = analysisonly ? "" : maketemp(TempFile::Movie, out, MovieFileEnding(out.c_str()));
    temps.page = page.empty() ? "" : maketemp(TempFile::Page, page, "html");
    return temps;
}

// The check of the output's container once the source is open, before the
// analysis: a movie file of another container than QuickTime must take the
// source's codec (the converted video's, at the film's rate) and every
// other track the output copies. Ends the run on failure.
void checkcontainer(const sourcemovie &src, const std::string &out) {
    const char *ending = MovieFileEnding(out.c_str());
    if (std::strcmp(ending, "mov") == 0)
        return;
    // The film rate of a 3:2 source; the containers take the source's rate
    // wherever they take the film's.
    constexpr double kFilmFramesPerVideoFrame = 4.0 / 5.0;
    OSType refused = 0, media = 0;
    const OSErr err =
        MovieFileCanHold(out.c_str(), src.gscodecType, short(src.gsmoxsize), short(src.gsmoysize),
                         src.gsfps * kFilmFramesPerVideoFrame, src.gsmo, &refused, &media);
    if (err == noErr)
        return;
    if (err != noCodecErr)
        failrun("Cadenzo: cannot ask whether %s can hold the movie: %s", out.c_str(),
                MoviesErrorText(err));
    // The video by its codec's name; another track by its kind and code.
    char code[5];
    for (int i = 0; i < 4; i++) {
        const char c = char((refused >> (24 - 8 * i)) & 0xFF);
        code[i] = (c < ' ' || c == 127) ? '.' : c;
    }
    code[4] = '\0';
    const std::string what =
        media == VideoMediaType
            ? codecname(refused)
            : std::string(media == SoundMediaType ? "the sound ('" : "the track ('") + code + "')";
    failrun("Cadenzo: cannot write %s into %s (.%s); use .mov", what.c_str(),
            MovieFileContainerName(out.c_str()), ending);
}

// Writes the converted movie through its temporary file and renames it into
// place; the earlier analysis files of the output go once it is there.
// Returns the run's status.
int writemovie(const std::string &in, const std::string &out, const std::string &movietemp,
               const sourcemovie &src, const records &recs, const detection &det, int code) {
    {
        outputmovie movie = mopenoutmovie(src, movietemp.c_str(), out, recs, det);
        if (det.gsremove == removepulldown) {
            readandwriteframes24(src, movie, recs, det);
            mflushframes(src, movie);
        }
        mcloseoutmovie(movie, movietemp.c_str(), det);
    }
    ExitMovies();
    std::fflush(stdout);
    if (std::rename(movietemp.c_str(), out.c_str()) == 0) {
        release(TempFile::Movie);
        removeearlieranalysisfiles(out, kResultCodes.data(), kResultCodeCount, code, in);
        return 0;
    }
    // The converted movie is complete under its temporary name beside the
    // output: it stays, and the line says where, so that the work is not
    // lost.
    int e = errno;
    release(TempFile::Movie);
    failureline("could not rename %s to %s: %s", movietemp.c_str(), out.c_str(), std::strerror(e));
    return -1;
}

// The detection with its lines to standard output left unsaid (sent to
// /dev/null); said after all where standard output cannot be put aside.
int unsaiddetection(records &recs, detection &det, int *bestgap) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool aside = saved >= 0 && nowhere >= 0 && dup2(nowhere, STDOUT_FILENO) >= 0;
    if (nowhere >= 0)
        close(nowhere);
    const int code = moin(recs, det, 0, bestgap);
    std::fflush(stdout);
    if (aside)
        dup2(saved, STDOUT_FILENO);
    if (saved >= 0)
        close(saved);
    return code;
}

// An analysis-only run (the output an analysis file) or a conversion: the
// checks before any work, the files, then the stages: the source measured,
// the field order decided, the detection, the analysis file (and the page),
// and for a conversion the movie.
int convertrun(const Options &opts, const std::string &in, const std::string &out) {
    const std::string &page = opts.plot;
    const bool analysisonly = isanalysisname(out.c_str());
    checkconversion(in, out, page, analysisonly);
    const runtemps temps = makeruntemps(out, page, analysisonly);

    sourcemovie src;
    records recs;
    detection det;
    mopenmovie(src, in.c_str());
    // A conversion whose codec cannot be written, or that the output's
    // container cannot hold, is refused before the analysis.
    if (!analysisonly) {
        mcheckwritable(src);
        checkcontainer(src, out);
    }
    analyse2(src, recs);
    roundasstored(recs, recs.numrx);
    decidefieldorder(opts.fieldorder, src, recs, det);

    // The detection runs before the analysis file is written: the file
    // records the cadences it finds, where they are not 3:2 alone. A
    // soft-telecine source is converted from its coded frames whatever the
    // detection finds: its notice is the run's one line about the cadence.
    const bool soft = !analysisonly && msofttelecine(src);
    int bestgap = 0;
    const int code = soft ? unsaiddetection(recs, det, &bestgap) : moin(recs, det, 0, &bestgap);

    if (analysisonly)
        std::printf("writing result to %s\n", escapecontrols(out).c_str());
    const std::string analysisname = analysisonly ? out : resultname(out, code);
    outres(recs, det, analysisname.c_str(), in.c_str(), temps.analysis.c_str());
    release(TempFile::Analysis);
    if (!page.empty())
        writepage(page, temps.page, in, recs, det, code, bestgap);
    if (analysisonly) {
        std::fflush(stdout);
        return 0;
    }
    if (soft)
        mtakecodedframes(recs, det);
    return writemovie(in, out, temps.movie, src, recs, det, code);
}

} // namespace

static int run(int argc, char **argv) {
    Options opts;
    std::string error;
    if (!parseoptions(argc, argv, opts, error)) {
        failureline("Cadenzo: %s (Cadenzo --help lists the options)", error.c_str());
        return -1;
    }
    const char *self = argv[0] ? argv[0] : "Cadenzo";
    if (opts.help) {
        const char *slash = std::strrchr(self, '/');
        std::fputs(helptext(slash ? slash + 1 : self).c_str(), stdout);
        return 0;
    }
    if (opts.version) {
        version();
        return 0;
    }
    setquiet(opts.quiet);

    banner();
    nr_enter_movies();
    if (opts.threads > 0)
        SetMoviesThreadLimit(opts.threads);

    const std::vector<std::string> &args = opts.positional;
    if (args.empty()) {
        std::printf("\n");
        std::printf("To remove 32 pulldown from a quicktime and save it in a new one:\n");
        std::printf("\n");
        std::printf("%s  inmovie.mov outmovie.mov\n", self);
        std::printf("\n");
        return -1;
    }

    checkfilenames(args);
    checknotstandardoutput(opts.plot, "the page", "a page");
    if (args.size() == 1)
        return reportrun(opts, args[0]);
    return convertrun(opts, args[0], args[1]);
}

// The run, inside a catch of what it throws: running out of memory in the
// standard library (std::bad_alloc) ends the run as every other failure
// does, with one line and status 255; returning from main runs the atexit
// cleanup that removes the run's temporary files.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        failureline("Cadenzo: out of memory");
    } catch (const std::exception &e) {
        failureline("Cadenzo: %s", e.what());
    } catch (...) {
        failureline("Cadenzo: the run failed on an unknown exception");
    }
    return kFailureStatus;
}
