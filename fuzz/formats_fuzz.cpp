// Fuzz target of the record formats (library/record_format.h): quoted fields,
// UTF-8 text, LF line ends, a header row.
//
// Input: byte 0 chooses the format and the settings
//
//   bit 0 Quoted   bit 1 UTF-8   bit 2 LfEndsRecord   bit 3 LF written
//   bit 4 Header   bit 5 TAB separator (else comma)
//
// byte 1 the options of column 1 and byte 2 those of every other column (low
// two bits Kana, next two Alphabet, next two Convert, top two Space), and the
// rest is the source. A shorter input is all source, with nothing set.
//
// Checks:
//   1. The source fed in pieces (sizes from a hash of the input, one byte at a
//      time too) converts to the same bytes as fed whole, and so does the
//      parallel path on two threads, which also finds the same quote left open.
//   2. UTF-8: output is valid UTF-8 whenever the source (up to its first 0x1A)
//      is.
//   3. Quoted: read back by the quote rules, written out here again apart from
//      the library's, the output has as many records as the source, and each
//      record as many fields: a conversion never adds or moves a column (when
//      the written line end is one the reading rule ends a record at).
//   4. With the record walk's vector kernels on from the first byte, on
//      every path, the source converts to the same bytes.
//   5. So it does through the whole-piece copy of sources whose columns
//      change no byte, checked from the first byte, on every path.
//   6. So it does with every record of the quoted and UTF-8 modes converted
//      field by field (none of its fields through the fused walk).
//   7. So it does with every line of the plain format cut by the splitter,
//      not the whole lines of a piece given to the record walk at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "hanzen/field_walk.h"
#include "hanzen/simd/dispatch.h"
#include "library/line_converter.h"
#include "library/parallel_lines.h"
#include "library/record.h"
#include "library/settings.h"
#include "library/source_reader.h"

namespace {

using hanzen::library::TEncoding;
using hanzen::library::TLineEnd;
using hanzen::library::TRecordFormat;

constexpr std::size_t kSetupBytes = 3;

std::string ConvertInPieces(const std::string& source, const TRecordFormat& format, std::uint64_t seed,
                            std::uint64_t& unclosed) {
    // seed 0: the whole source at once; else pieces of 0..31 bytes
    hanzen::library::TLineConverter lines(format);
    hanzen::TOutBuffer out;
    std::size_t pos = 0;
    while (pos < source.size()) {
        std::size_t n = source.size() - pos;
        if (seed != 0) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            n = std::min<std::size_t>(n, seed >> 59);
        }
        lines.Feed(source.data() + pos, n, out);
        pos += n;
    }
    lines.Finish(out);
    unclosed = lines.UnclosedQuoteLine();
    return out.Str();
}

bool ValidUtf8(const std::string& s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const std::uint8_t c = *p;
        const int n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || end - p < n) return false;
        for (int k = 1; k < n; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        if (c == 0xE0 && p[1] < 0xA0) return false;
        if (c == 0xED && p[1] > 0x9F) return false;
        if (c == 0xF0 && p[1] < 0x90) return false;
        if (c == 0xF4 && p[1] > 0x8F) return false;
        p += n;
    }
    return true;
}

// Fields per record of text read with quoted fields: a field that starts with
// '"' runs to the next '"' not doubled; a record ends at CR (LF too with lf)
// outside quotes, an LF right after a CR belonging to it; an empty line is a
// record of no field. A byte-order mark at the start is skipped when bom.
std::vector<std::size_t> FieldCounts(std::string text, char sep, bool lf, bool bom) {
    if (bom && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::size_t> counts;
    std::size_t fields = 0;
    bool inRecord = false, atFieldStart = true, inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') ++i;
                else inQuotes = false;
            }
            continue;
        }
        if (c == '\r' || (lf && c == '\n')) {
            counts.push_back(inRecord ? fields + 1 : 0);
            fields = 0;
            inRecord = false;
            atFieldStart = true;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        inRecord = true;
        if (c == sep) {
            ++fields;
            atFieldStart = true;
        } else {
            if (c == '"' && atFieldStart) inQuotes = true;
            atFieldStart = false;
        }
    }
    if (inRecord) counts.push_back(fields + 1);
    return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::uint8_t setup[kSetupBytes] = {};
    std::string source = input;
    if (input.size() >= kSetupBytes) {
        std::copy(input.begin(), input.begin() + kSetupBytes, setup);
        source = input.substr(kSetupBytes);
    }
    TRecordFormat format;
    format.Quoted = setup[0] & 1;
    format.Encoding = setup[0] & 2 ? TEncoding::Utf8 : TEncoding::Cp932;
    format.LfEndsRecord = setup[0] & 4;
    format.LineEnd = setup[0] & 8 ? TLineEnd::Lf : TLineEnd::CrLf;
    format.Header = setup[0] & 16;

    hanzen::library::ResetSettings();
    hanzen::library::Separate = setup[0] & 32 ? 0 : 1;
    hanzen::library::ColCount = 1;
    for (int k = 0; k < 2; ++k) {
        const std::uint8_t b = setup[k == 0 ? 2 : 1];
        hanzen::library::TColSetting& s = hanzen::library::ColSettings[static_cast<std::size_t>(k)];
        s.Kana = b & 3;
        s.Alphabet = (b >> 2) & 3;
        s.Convert = (b >> 4) & 3;
        s.Space = (b >> 6) & 3;
    }

    // The input as the source reader gives it: up to the first 0x1A.
    const std::string text = source.substr(0, source.find('\x1A'));

    // 1. Pieces, one byte at a time, two threads.
    std::uint64_t unclosedWhole = 0, unclosed = 0;
    const std::string whole = ConvertInPieces(text, format, 0, unclosedWhole);
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : input) hash = (hash ^ c) * 1099511628211ULL;
    FUZZ_CHECK(ConvertInPieces(text, format, hash | 1, unclosed) == whole);
    FUZZ_CHECK(unclosed == unclosedWhole);
    {
        hanzen::library::TLineConverter lines(format);
        hanzen::TOutBuffer out;
        for (char c : text) lines.Feed(&c, 1, out);
        lines.Finish(out);
        FUZZ_CHECK(out.Str() == whole);
    }
    {
        std::size_t pos = 0;
        hanzen::library::TSourceReader reader([&](char* buffer, std::size_t n) {
            n = std::min(n, source.size() - pos);
            source.copy(buffer, n, pos);
            pos += n;
            return n;
        });
        std::string parallel;
        const std::uint64_t parallelUnclosed = hanzen::library::ConvertLinesInParallel(
            reader, [&](const hanzen::TOutBuffer& r) { parallel.append(r.Data(), r.Size()); }, 2, format);
        FUZZ_CHECK(parallel == whole);
        FUZZ_CHECK(parallelUnclosed == unclosedWhole);
    }

    // 4. The kernels, every path.
    {
        using hanzen::simd::TPath;
        const TPath saved = hanzen::simd::ActivePath();
        hanzen::TFieldWalk::UseKernelsAfter(0);
        for (TPath path : {TPath::Scalar, TPath::Sse2, TPath::Avx2}) {
            if (!hanzen::simd::ForcePath(path)) continue;
            std::uint64_t kernelsUnclosed = 0;
            FUZZ_CHECK(ConvertInPieces(text, format, hash | 1, kernelsUnclosed) == whole);
            FUZZ_CHECK(ConvertInPieces(text, format, 0, kernelsUnclosed) == whole);
        }
        hanzen::TFieldWalk::UseKernelsAfter(hanzen::TFieldWalk::kKernelsAfter);
        hanzen::simd::ForcePath(saved);
    }

    // 5. The whole-piece copy (when no column changes a byte), every path:
    // the same bytes as the line by line conversion above.
    {
        using hanzen::simd::TPath;
        const TPath saved = hanzen::simd::ActivePath();
        hanzen::library::TLineConverter::CheckCopyAfter(0);
        for (TPath path : {TPath::Scalar, TPath::Sse2, TPath::Avx2}) {
            if (!hanzen::simd::ForcePath(path)) continue;
            std::uint64_t copyUnclosed = 0;
            FUZZ_CHECK(ConvertInPieces(text, format, 0, copyUnclosed) == whole);
            FUZZ_CHECK(ConvertInPieces(text, format, hash | 1, copyUnclosed) == whole);
        }
        hanzen::library::TLineConverter::CheckCopyAfter(hanzen::library::TLineConverter::kCopyCheckAfter);
        hanzen::simd::ForcePath(saved);
    }

    // 6. Field by field.
    {
        hanzen::library::TRecordStream::UseWholeRecordWalk(false);
        std::uint64_t fieldsUnclosed = 0;
        FUZZ_CHECK(ConvertInPieces(text, format, 0, fieldsUnclosed) == whole);
        FUZZ_CHECK(fieldsUnclosed == unclosedWhole);
        hanzen::library::TRecordStream::UseWholeRecordWalk(true);
    }

    // 7. Line by line through the splitter (the plain format's whole lines
    // take one call of the record walk).
    {
        hanzen::library::TLineConverter::UseWholeLines(false);
        std::uint64_t linesUnclosed = 0;
        FUZZ_CHECK(ConvertInPieces(text, format, 0, linesUnclosed) == whole);
        FUZZ_CHECK(linesUnclosed == unclosedWhole);
        FUZZ_CHECK(ConvertInPieces(text, format, hash | 1, linesUnclosed) == whole);
        FUZZ_CHECK(linesUnclosed == unclosedWhole);
        hanzen::library::TLineConverter::UseWholeLines(true);
    }

    // 2. Valid UTF-8 stays valid.
    if (format.Encoding == TEncoding::Utf8 && ValidUtf8(text)) FUZZ_CHECK(ValidUtf8(whole));

    // 3. No column added or moved.
    const bool readable = format.LfEndsRecord || format.LineEnd == TLineEnd::CrLf;
    if (format.Quoted && readable) {
        const char sep = hanzen::library::Separate != 0 ? ',' : '\t';
        const bool bom = format.Encoding == TEncoding::Utf8;
        if (FieldCounts(text, sep, format.LfEndsRecord, bom) != FieldCounts(whole, sep, format.LfEndsRecord, bom)) {
            std::fprintf(stderr, "source %s\noutput %s\n", hanzen_fuzz::Hex(text).c_str(), hanzen_fuzz::Hex(whole).c_str());
            FUZZ_CHECK(!"the output's records have other fields than the source's");
        }
    }
    hanzen::library::ResetSettings();
    return 0;
}
