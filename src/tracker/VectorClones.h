#pragma once

// The image loops that dominate a frame are built twice on x86-64: for the
// baseline vector unit every such processor has (128-bit lanes) and for
// AVX2 (256-bit lanes), and the loader picks the one the processor runs.
// FMA is deliberately not enabled: a fused multiply-add rounds once where
// the baseline rounds twice, and both builds must give the same results.
// ThreadSanitizer builds keep the baseline only: the loader runs the
// choosing functions before that sanitizer's runtime is ready, and their
// instrumented entries crash.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAMBLIN_NO_VECTOR_CLONES 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TAMBLIN_NO_VECTOR_CLONES 1
#endif

#if defined(__x86_64__) && defined(__has_attribute) && !defined(TAMBLIN_NO_VECTOR_CLONES)
#if __has_attribute(target_clones)
#define TAMBLIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TAMBLIN_VECTOR_CLONES
#define TAMBLIN_VECTOR_CLONES
#endif

// Hand-written AVX2 forms of a few loops (gathers, byte widening and
// integer dot products the compiler does not find) are chosen at run time
// with cpuHasAvx2(); their baseline forms serve everywhere else.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAMBLIN_AVX2_KERNELS 1
#endif

namespace tamblin::tracker {

inline bool cpuHasAvx2()
{
#ifdef TAMBLIN_AVX2_KERNELS
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
#else
    return false;
#endif
}

} // namespace tamblin::tracker

// The AVX2 form of a kernel where the processor has it, else the baseline
// form; only the baseline needs to exist where AVX2 forms are not built.
#ifdef TAMBLIN_AVX2_KERNELS
#define TAMBLIN_PICK_KERNEL(avx2, baseline) (::tamblin::tracker::cpuHasAvx2() ? (avx2) : (baseline))
#else
#define TAMBLIN_PICK_KERNEL(avx2, baseline) (baseline)
#endif
