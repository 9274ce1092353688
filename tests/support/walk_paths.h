// The ways a test runs the record walk, as the parameter of a test suite: -1
// the step walk alone, else the kernels of that SIMD path from the first byte.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "hanzen/field_walk.h"
#include "hanzen/simd/dispatch.h"

namespace hanzen::test_support {

inline auto WalkPaths() {
    return ::testing::Values(-1, static_cast<int>(simd::TPath::Scalar), static_cast<int>(simd::TPath::Sse2),
                             static_cast<int>(simd::TPath::Avx2));
}

inline std::string WalkPathName(const ::testing::TestParamInfo<int>& info) {
    return info.param < 0 ? std::string("StepsOnly") : std::string(simd::PathName(static_cast<simd::TPath>(info.param)));
}

// Sets the walk up for a suite's parameter; false when its path is not on
// this CPU (the test is then skipped).
inline bool UseWalkPath(int param) {
    if (param < 0) {
        TFieldWalk::UseKernelsAfter(TFieldWalk::kNever);
        return true;
    }
    if (!simd::ForcePath(static_cast<simd::TPath>(param))) return false;
    TFieldWalk::UseKernelsAfter(0);
    return true;
}

// Undoes UseWalkPath; saved: the path in use before.
inline void RestoreWalkPath(simd::TPath saved) {
    TFieldWalk::UseKernelsAfter(TFieldWalk::kKernelsAfter);
    simd::ForcePath(saved);
}

}  // namespace hanzen::test_support
