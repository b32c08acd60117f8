#pragma once

namespace tamblin::bench {

// Tells the C allocator to keep every block it is given back: no
// mmap-backed blocks and no returning of the heap's top to the system. Memory
// new to a process is far dearer than memory it touched before, so without
// this a side that frees and reallocates large buffers per call pays for
// fresh pages every time while a side that allocates once does not. Call it
// first thing in main, before anything allocates.
void retainFreedMemory();

// The machine's load over the last minute (/proc/loadavg), or -1: printed
// with the figures, which are only as steady as the machine was.
double loadAverage();

} // namespace tamblin::bench
