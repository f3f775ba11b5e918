// Whole files in and out, for tests that compare what the tool wrote.
#pragma once

#include <cstdio>
#include <string>

// The file's bytes; empty when it cannot be read.
inline std::string readfile(const std::string &path) {
    std::string data;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    std::fclose(f);
    return data;
}

// Writes `data` as the whole file; false when it could not.
inline bool writefile(const std::string &path, const std::string &data) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}
