// The container a movie file is written in, chosen by its name: the
// muxer's name, the file's ending and the words for messages.
#pragma once

#include <string>

#include "common/ffmpeg_ptr.h"

struct MovieContainer {
    const char *muxer;  // libavformat's name of the muxer
    const char *ending; // the ending of its files, without the dot
    const char *words;  // "an MP4 file"
};

// The container of a file named `path` (QuickTime unless the name ends in
// one of the others' endings, in any case).
const MovieContainer &MovieContainerOfPathInternal(const std::string &path);

// Whether the container is QuickTime's (the mov muxer, as every movie was
// written before the others).
bool IsQuickTimeContainerInternal(const MovieContainer &c);

// The codec tags (four-character codes, as the mov muxer takes them) of the
// streams of a muxer of another container, where that container's own
// tables give the tag to another codec or the codec another tag: cleared,
// so that the muxer writes its own (the tags of a QuickTime file stay).
void FitCodecTagsInternal(AVFormatContext *oc);
