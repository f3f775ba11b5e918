#include "detect/detect.h"

#include <cstdio>

int moin(int /*verbose*/) {
    std::printf("cadence detection is not built in this version\n");
    return -1;
}
