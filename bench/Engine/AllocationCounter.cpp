// Replaces the global operator new and delete to count the heap bytes they
// hold (the usable size of each block, so a delete without a size takes
// back exactly what its new added).
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace tamblin::bench {
namespace {

std::atomic<size_t> g_now{0};
std::atomic<size_t> g_peak{0};
std::atomic<long> g_allocations{0};

void* allocate(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const size_t now = g_now.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) { }
    return p;
}

void release(void* p) noexcept
{
    if (!p)
        return;
    g_now.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

size_t heapBytesNow() { return g_now.load(); }
size_t heapBytesPeak() { return g_peak.load(); }
void resetPeak() { g_peak.store(g_now.load()); }
long heapAllocations() { return g_allocations.load(std::memory_order_relaxed); }

} // namespace tamblin::bench

void* operator new(size_t size) { return tamblin::bench::allocate(size); }
void* operator new[](size_t size) { return tamblin::bench::allocate(size); }
void operator delete(void* p) noexcept { tamblin::bench::release(p); }
void operator delete[](void* p) noexcept { tamblin::bench::release(p); }
void operator delete(void* p, size_t) noexcept { tamblin::bench::release(p); }
void operator delete[](void* p, size_t) noexcept { tamblin::bench::release(p); }
