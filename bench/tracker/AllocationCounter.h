#pragma once

namespace tamblin::bench {

// Number of calls to the global operator new so far in this process. The
// replacement lives in its own file so that no caller sees it inlined.
long heapAllocations();

} // namespace tamblin::bench
