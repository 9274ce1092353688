// hanzen convert --diff: what a conversion would change, without writing.
//
// The source is read as the driver reads it (lines end at CR or CR LF, the
// first 0x1A ends the input) and each line converted field by field through
// the library's record stream with the settings installed, so what is shown
// is exactly what the conversion writes. The first records that change are
// shown before and after, decoded for a UTF-8 terminal, with a line of
// carets under the fields that change; then the number of changed fields of
// each column over the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "library/platform/file.h"
#include "library/record_format.h"

namespace hanzen::cli {

struct TPreviewCounts {
    std::uint64_t Lines = 0;
    std::uint64_t ChangedLines = 0;
    std::vector<std::uint64_t> ChangedFields;  // per column, from column 1
    std::uint64_t FirstLineWithLF = 0;         // 0: none
    std::uint64_t UnclosedQuoteLine = 0;       // where a quote opened that never closed; 0: none
};

// Previews the file at path (opened through files) and writes the preview to
// out, at most limit records of it, read and converted in format (a header
// row is not shown); name is what the summary calls the file.
// Throws EInOutError when the file cannot be read.
TPreviewCounts PreviewFile(hanzen::library::platform::TFileSystem& files, const std::string& path, const std::string& name,
                           std::size_t limit, const hanzen::library::TRecordFormat& format, std::ostream& out);

}  // namespace hanzen::cli
