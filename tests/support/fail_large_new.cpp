// A stand-in for the standard library's operator new, preloaded into the
// Cadenzo executable (LD_PRELOAD) by tests of a run that runs out of
// memory: a request of CADENZO_NEW_LIMIT bytes or more throws
// std::bad_alloc, as it would on a machine without that memory; smaller
// ones are served by malloc. Without the variable nothing fails.
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

size_t limit() {
    static const size_t bytes = [] {
        const char *text = std::getenv("CADENZO_NEW_LIMIT");
        return text ? size_t(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
    }();
    return bytes;
}

} // namespace

void *operator new(size_t size) {
    if (size >= limit())
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new[](size_t size) {
    return operator new(size);
}

void operator delete(void *p) noexcept {
    std::free(p);
}

void operator delete[](void *p) noexcept {
    std::free(p);
}

void operator delete(void *p, size_t) noexcept {
    std::free(p);
}

void operator delete[](void *p, size_t) noexcept {
    std::free(p);
}
