// Opening a component by type, subtype and manufacturer.
#include <cstdlib>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_conversions.h"
#include "mvu_utils/nr_movie_tools.h"

namespace {

// Two codes as text, for the log lines.
struct CodeTexts {
    char *a;
    char *b;
    // o2c returns malloc'd text, which this object owns and frees at the end of its scope.
    CodeTexts(OSType x, OSType y) : a(o2c(x)), b(o2c(y)) {}
    ~CodeTexts() {
        std::free(a);
        std::free(b);
    }
    // A copy would free the same two texts a second time.
    CodeTexts(const CodeTexts &) = delete;
    CodeTexts &operator=(const CodeTexts &) = delete;
};

} // namespace

// Searches by type alone and compares the other two codes itself, so the level 3 log lists the
// candidates passed over too. A zero subtype or manufacturer is compared as a plain value here,
// not as a wildcard.
ComponentInstance nr_open_component(OSType type, OSType subtype, OSType manufacturer) {
    {
        CodeTexts t(subtype, manufacturer);
        nr_printf(3, "nr_open_component %s:%s (%08x:%08x)", t.a, t.b, unsigned(subtype),
                  unsigned(manufacturer));
    }
    ComponentDescription looking{type, 0, 0, 0, 0};
    Component c = 0;
    // Passing the previous component continues the search after it; the initial 0 starts from the
    // beginning.
    while ((c = FindNextComponent(c, &looking)) != 0) {
        ComponentDescription cd{};
        GetComponentInfo(c, &cd, nullptr, nullptr, nullptr);
        {
            CodeTexts t(cd.componentSubType, cd.componentManufacturer);
            nr_printf(3, "FindNextComponent: 0x%08x, %s:%s (%08x:%08x)", unsigned(c), t.a, t.b,
                      unsigned(cd.componentSubType), unsigned(cd.componentManufacturer));
        }
        if (cd.componentSubType != subtype || cd.componentManufacturer != manufacturer)
            continue;
        ComponentInstance ci = nullptr;
        OSErr err = OpenAComponent(c, &ci);
        if (err < 0) {
            char *op = nr_sprintf("OpenAComponent %d", int(err));
            NR_REPORT(op ? op : "OpenAComponent", err);
            std::free(op);
        }
        // The first match ends the search even when opening it failed.
        return ci;
    }
    NR_REPORT("FindNextComponent", -1);
    return nullptr;
}
