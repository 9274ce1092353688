/*
 * Maps a path to its kernels and keeps the path in use, with its kernel pointers, in one shared
 * TActive that is filled from BestPath at first use. The functions from a path to a kernel do not
 * ask the CPU, so a path must pass Supported before its kernel is called. ForcePath replaces the
 * stored values, and the Active getters load them.
 */
#include "hanzen/simd/dispatch.h"

#include <atomic>

namespace hanzen::simd {

const char* PathName(TPath path) {
    switch (path) {
        case TPath::Sse2:
            return "sse2";
        case TPath::Avx2:
            return "avx2";
        case TPath::Scalar:
            break;
    }
    return "scalar";
}

bool Supported(TPath path) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();  // may run before the constructors that set up the CPU model
#endif
    switch (path) {
        case TPath::Scalar:
            return true;
        case TPath::Sse2:
#if defined(__i386__) || defined(__x86_64__)
            return __builtin_cpu_supports("sse2");
#else
            return false;
#endif
        case TPath::Avx2:
#if defined(__x86_64__)
            // the AVX2 kernels' bit masks take BMI1 and BMI2 (every CPU with AVX2 has them)
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
            return false;
#endif
    }
    return false;
}

TPath BestPath() {
    if (Supported(TPath::Avx2)) return TPath::Avx2;
    if (Supported(TPath::Sse2)) return TPath::Sse2;
    return TPath::Scalar;
}

TCopyScan CopyScanOf(TPath path) {
    switch (path) {
#if defined(__x86_64__)
        case TPath::Avx2:
            return CopyScanAvx2;
#endif
#if defined(__i386__) || defined(__x86_64__)
        case TPath::Sse2:
            return CopyScanSse2;
#endif
        // A path with no kernel in this build falls back to the reference too: on 32-bit x86 the
        // Avx2 case is compiled out, so Avx2 lands here.
        default:
            return CopyScanScalar;
    }
}

TWiden WidenOf(TPath path) {
    switch (path) {
#if defined(__x86_64__)
        case TPath::Avx2:
            return WidenAvx2;
#endif
        default:
            return WidenScalar;
    }
}

TNarrow NarrowOf(TPath path) {
    switch (path) {
#if defined(__x86_64__)
        case TPath::Avx2:
            return NarrowAvx2;
#endif
        default:
            return NarrowScalar;
    }
}

TLineCopy LineCopyOf(TPath path) {
    switch (path) {
#if defined(__x86_64__)
        case TPath::Avx2:
            return LineCopyAvx2;
#endif
#if defined(__i386__) || defined(__x86_64__)
        case TPath::Sse2:
            return LineCopySse2;
#endif
        default:
            return LineCopyScalar;
    }
}

namespace {

// Path must stay the first member: members are initialized in the order they are declared, and the
// other three read Path to pick their kernels.
struct TActive {
    std::atomic<TPath> Path;
    std::atomic<TCopyScan> CopyScan;
    std::atomic<TWiden> Widen;
    std::atomic<TLineCopy> LineCopy;
    TActive()
        : Path(BestPath()),
          CopyScan(CopyScanOf(Path.load())),
          Widen(WidenOf(Path.load())),
          LineCopy(LineCopyOf(Path.load())) {}
};

// A local static is built once, at the first call, even when several threads make that call
// together.
TActive& Active() {
    static TActive active;
    return active;
}

}  // namespace

TPath ActivePath() { return Active().Path.load(std::memory_order_relaxed); }

// The test comes before the first store, so a refused path leaves all four values as they were.
// The stores are separate: a reader running between them can see the new path with an old kernel.
bool ForcePath(TPath path) {
    if (!Supported(path)) return false;
    Active().Path.store(path, std::memory_order_relaxed);
    Active().CopyScan.store(CopyScanOf(path), std::memory_order_relaxed);
    Active().Widen.store(WidenOf(path), std::memory_order_relaxed);
    Active().LineCopy.store(LineCopyOf(path), std::memory_order_relaxed);
    return true;
}

TCopyScan ActiveCopyScan() { return Active().CopyScan.load(std::memory_order_relaxed); }

TWiden ActiveWiden() { return Active().Widen.load(std::memory_order_relaxed); }


TLineCopy ActiveLineCopy() { return Active().LineCopy.load(std::memory_order_relaxed); }

}  // namespace hanzen::simd
