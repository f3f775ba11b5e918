// The library's version banner.
#include <string>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_print.h"

// Set by the build from the sources (src/mvu_utils/CMakeLists.txt): version
// numbers, the source date (SOURCE_DATE_EPOCH, UTC; all zeros when none was
// given) and the system the library was built for. Nothing here depends on
// when or on which machine it was built.
#ifndef MVU_VERSION_MAJOR
#define MVU_VERSION_MAJOR "0"
#endif
#ifndef MVU_VERSION_MINOR
#define MVU_VERSION_MINOR "0"
#endif
#ifndef MVU_VERSION_BUILD
#define MVU_VERSION_BUILD "0"
#endif
#ifndef MVU_BUILD_STAMP
#define MVU_BUILD_STAMP "0000.00.00-00:00:00"
#endif
#ifndef MVU_BUILD_SYSTEM
#define MVU_BUILD_SYSTEM "unknown"
#endif

void nr_print_version(const char *name) {
    // The name without its last two characters (tool.c becomes tool), of
    // any length; a name shorter than two characters leaves nothing.
    std::string shortName = name ? name : "";
    shortName.resize(shortName.size() >= 2 ? shortName.size() - 2 : 0);
    nr_printf(1, "\n");
    nr_printf(1, ":");
    nr_printf(1, ":  %s version %s.%s-[%s] %s\n", shortName.c_str(), MVU_VERSION_MAJOR,
              MVU_VERSION_MINOR, MVU_VERSION_BUILD, MVU_BUILD_STAMP);
    nr_printf(1, ":  built on %s\n", MVU_BUILD_SYSTEM);
    nr_printf(1, ":  movie utility library by the Cadenzo developers\n");
    nr_printf(1, ":\n");
}
