// The library's argument lookup on arbitrary bytes: the first byte is the
// item index, the rest are zero-separated texts, the first the name looked
// up, the others the argument vector (program name first).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mvu_utils/nr_args.h"

inline void fuzzargs(const uint8_t *data, size_t size) {
    if (size == 0)
        return;
    const int index = data[0] % 8;
    std::vector<std::string> texts;
    std::string current;
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    texts.push_back(current);
    const std::string name = texts[0];
    std::vector<const char *> argv;
    for (size_t i = 1; i < texts.size(); i++)
        argv.push_back(texts[i].c_str());
    const int argc = int(argv.size());
    const char *const *av = argv.empty() ? nullptr : argv.data();

    // A text given back lies inside one of the arguments, or is the lookup's
    // constant "1" for a key without a value.
    auto inside = [&](const char *p) {
        for (const std::string &t : texts)
            if (p >= t.c_str() && p <= t.c_str() + t.size())
                return true;
        return std::strcmp(p, "1") == 0;
    };
    int value = 0;
    const char *text = nullptr;
    if (nr_find_arg(argc, av, name.c_str(), &value, &text) && (!text || !inside(text)))
        __builtin_trap();
    const char *item = r_find_arg_index(argc, av, name.c_str(), index);
    if (item && !inside(item))
        __builtin_trap();
    const char *fallback = "fallback";
    const char *s = nr_find_arg_string(argc, av, name.c_str(), index, fallback);
    if (s != fallback && !inside(s))
        __builtin_trap();
    nr_find_arg_int(argc, av, name.c_str(), index, -7);
    nr_find_arg_double(argc, av, name.c_str(), index, 0.5);
    nr_find_arg_ostype(argc, av, name.c_str(), index, 0);
}
