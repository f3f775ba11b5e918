// Opening a file with libavformat as a file and nothing else. A name given
// to avformat_open_input as it is goes through FFmpeg's protocols: a
// "word:" in front of it picks one ("concat:a.mov" reads another file,
// "pipe:0" standard input, "http://..." the network). Every open of a
// path by the toolbox goes through here. Depends on common/ffmpeg_ptr.h.
#pragma once

#include <string>

#include "common/ffmpeg_ptr.h"

// Opens the file `path` (any name: one that looks like a URL is the name of
// a file too) for demuxing with `format`, or with the format libavformat
// finds when `format` is null. The file protocol alone is allowed, for the
// file itself and for anything the demuxer would open beside it. Returns 0
// with `*out` set, or a negative AVERROR code with `*out` untouched.
int OpenFileInputInternal(const std::string &path, const AVInputFormat *format,
                          InputContextPtr *out);
