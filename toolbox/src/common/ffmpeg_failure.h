// A toolbox result code for an FFmpeg error, with FFmpeg's own text of the
// error noted as its cause (MoviesErrorText).
#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include "toolbox/movies.h"

// `err` for FFmpeg's error `ret`, FFmpeg's own text of it noted as its cause.
inline OSErr FfmpegFailure(OSErr err, int ret) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    if (av_strerror(ret, text, sizeof text) == 0)
        NoteMoviesErrorCauseInternal(err, text);
    return err;
}
