#pragma once

// Resident memory of this process as the kernel counts it (/proc/self/statm), read after the
// heap has handed back the pages it holds free (malloc_trim), so that heap already freed does
// not count as kept. Shared by the memory benchmark and its reference program.

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

/// Resident megabytes (MiB) after malloc_trim(0); 0 when /proc cannot be read.
inline double residentMegabytes()
{
    malloc_trim(0);
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    if (read != 2)
        return 0;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace bench
