#include "common/file_input.h"

namespace {

// The file protocol takes what follows its own prefix as the file's name,
// literally: "file:concat:a.mov" is the file "concat:a.mov".
constexpr const char *kFilePrefix = "file:";

} // namespace

int OpenFileInputInternal(const std::string &path, const AVInputFormat *format,
                          InputContextPtr *out) {
    AVDictionary *raw = nullptr;
    int ret = av_dict_set(&raw, "protocol_whitelist", "file", 0);
    DictPtr options(raw);
    if (ret < 0)
        return ret;
    const std::string url = kFilePrefix + path;
    AVFormatContext *ctx = nullptr;
    raw = options.release();
    ret = avformat_open_input(&ctx, url.c_str(), format, &raw);
    options.reset(raw);
    if (ret < 0)
        return ret; // avformat_open_input frees the context on failure
    out->reset(ctx);
    return 0;
}
