/*
 * Tunes glibc malloc so freed memory stays with the process, and reads the one-minute load
 * average.
 */
#include "WarmHeap.h"

#include <malloc.h>

#include <cstdio>

namespace tamblin::bench {

void retainFreedMemory()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
}

double loadAverage()
{
    double load = -1.0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        // A file whose first field doesn't parse leaves the -1 answer.
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = -1.0;
        }
        std::fclose(file);
    }
    return load;
}

} // namespace tamblin::bench
