#include "platform/FreeMemory.h"

// For __GLIBC__, which no header above defines.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvane {

void releaseFreeHeapMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void shareHeapArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace orvane
