#include "reconstruct/reconstruct.h"

#include <cstdio>
#include <cstdlib>

void readandwriteframes24() {
    std::printf("the reconstruction pass is not built in this version\n");
    std::fflush(stdout);
    std::exit(-1);
}
