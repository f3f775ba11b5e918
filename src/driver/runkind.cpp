#include "driver/runkind.h"

#include <cstring>

bool isanalysisname(const char *out) {
    const char *at = std::strstr(out, ".tcvtxt");
    return at && std::strlen(at) == 7;
}
