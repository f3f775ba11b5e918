#include "measure/measure.h"

#include <cstdio>
#include <cstdlib>

void analyse2() {
    std::printf("the analysis pass is not built in this version\n");
    std::fflush(stdout);
    std::exit(-1);
}
