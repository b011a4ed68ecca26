#include "app/Allocator.h"

#include <cstdlib>   // defines __GLIBC__ with the C library

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace Allocator
{

void returnLargeBlocksToTheSystem() noexcept
{
   #if defined (__GLIBC__)
    // Setting the threshold also turns its adjustment off.
    mallopt (M_MMAP_THRESHOLD, 1024 * 1024);
   #endif
}

}
