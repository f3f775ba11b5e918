// Graphics ports. A port here carries no state of its own; it is the target
// that the current-port calls name.
#include "toolbox/qdraw.h"

#include <new>

struct GrafPortRecord {
    int unused;
};

namespace {
GrafPtr g_currentPort = nullptr;
} // namespace

CGrafPtr CreateNewPort() {
    return new (std::nothrow) GrafPortRecord{0};
}

void SetPort(GrafPtr port) {
    g_currentPort = port;
}

void GetPort(GrafPtr *port) {
    if (port)
        *port = g_currentPort;
}
