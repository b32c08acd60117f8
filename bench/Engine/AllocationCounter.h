#pragma once

#include <cstddef>

namespace tamblin::bench {

// Heap bytes held through operator new right now, and the most held since
// the last resetPeak(). Counted by this binary's replacement of the global
// operator new and delete.
size_t heapBytesNow();
size_t heapBytesPeak();
void resetPeak();
// Calls to the global operator new so far in this process (allocations by
// C code such as the GL driver are not among them).
long heapAllocations();

} // namespace tamblin::bench
