// What a step table derives for the vector kernels, for the tests and fuzz
// checks that run the kernels on the classes of real option sets.
#pragma once

#include "hanzen/hanzen.h"
#include "hanzen/step_table.h"

namespace hanzen {

struct TStepTableProbe {
    // Whether table is complete: its kernels derived, for every walk.
    static bool Complete(const TStepTable& table) { return table.KnownKernels() != nullptr; }
    // The widening classes of the table a base converter hz converts with
    // (completed through hz if it is not yet); false when it has none.
    static bool WidenClasses(const THanZen& hz, simd::TWidenClasses& widen) {
        const TStepTable& table = TConverterTables::ForThisThread(hz.Options());
        const TStepTable::TKernels& kernels = table.Kernels(hz);
        if (!kernels.HasWiden) return false;
        widen = kernels.Widen;
        return true;
    }
    // The copy scan's classes of hz's options; false when the table has none.
    static bool CopyClasses(const THanZen& hz, simd::TCopyClasses& copy) {
        const TStepTable table(TableKey(hz.Options()));
        const TStepTable::TKernels& kernels = table.Kernels(hz);
        if (!kernels.HasCopyScan) return false;
        copy = kernels.Copy;
        return true;
    }
    // The narrowing classes of hz's options (the record walk does not start
    // the kernel yet); false when the table has none.
    static bool NarrowClasses(const THanZen& hz, simd::TNarrowClasses& narrow) {
        const TStepTable table(TableKey(hz.Options()));
        const TStepTable::TKernels& kernels = table.Kernels(hz);
        if (!kernels.HasCopyScan) return false;
        return table.DeriveNarrow(hz, kernels.Copy.Lead(), kernels.Copy.Copy(), table.PartialLeads(hz), narrow);
    }
};

}  // namespace hanzen
