// The library's version banner.
#include <string>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_print.h"

// Set by the build: version numbers, the time of configuration (UTC) and the
// machine that built the library.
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
#ifndef MVU_BUILD_HOST
#define MVU_BUILD_HOST "unknown"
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
    nr_printf(1, ":  built on %s\n", MVU_BUILD_HOST);
    nr_printf(1, ":  movie utility library by the Cadenzo developers\n");
    nr_printf(1, ":\n");
}
