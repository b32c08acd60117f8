#pragma once

#include <cstddef>

namespace tamblin::bench {

// Heap bytes held through operator new right now, and the most held since
// the last resetPeak(). Counted by this binary's replacement of the global
// operator new and delete.
size_t heapBytesNow();
size_t heapBytesPeak();
void resetPeak();

} // namespace tamblin::bench
