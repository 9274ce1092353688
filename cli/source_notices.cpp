/*
 * Keeps the first bytes a conversion reads from its source and judges from them whether the source
 * was read with the wrong encoding or line ends. TFirstBytesFiles passes each call on to the inner
 * file layer and copies what Read and ReadView deliver until kSniffSize bytes are held.
 * SourceNotices then compares those bytes with the format used, so it has to run after the
 * conversion has read its source.
 */
#include "cli/source_notices.h"

#include <algorithm>
#include <cstdint>

namespace hanzen::cli {

using hanzen::library::TEncoding;

int TFirstBytesFiles::OpenRead(const std::string& path, TFileHandle& file) {
    const int rc = FInner.OpenRead(path, file);
    // The first open that succeeds names the source; a failed one leaves the place to the next.
    if (rc == 0 && !FOpened) {
        FOpened = true;
        FSource = file;
    }
    return rc;
}

int TFirstBytesFiles::Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) {
    const int rc = FInner.Read(file, buffer, size, got);
    if (rc == 0) Keep(file, static_cast<const char*>(buffer), got);
    return rc;
}

int TFirstBytesFiles::ReadView(TFileHandle file, std::size_t size, const char*& data, std::size_t& got) {
    const int rc = FInner.ReadView(file, size, data, got);
    if (rc == 0 && data != nullptr) Keep(file, data, got);
    return rc;
}

void TFirstBytesFiles::Keep(TFileHandle file, const char* data, std::size_t got) {
    // Cuts the last piece to fit: with 65000 bytes held and 4096 read, 536 are added to reach
    // 65536.
    if (file == FSource && FFirst.size() < kSniffSize) FFirst.append(data, std::min(got, kSniffSize - FFirst.size()));
}

namespace {

// How the bytes read as UTF-8.
struct TUtf8Look {
    bool Valid = true;       // no invalid sequence (one cut off at the end excepted)
    bool MultiByte = false;  // at least one character beyond ASCII
};

TUtf8Look LookAsUtf8(const std::string& bytes) {
    TUtf8Look look;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // C0 and C1 could only begin overlong forms and F5 upward lies past U+10FFFF, so these get
        // length 0, as does a stray continuation byte.
        const int length = *p >= 0xC2 && *p <= 0xDF ? 2 : *p >= 0xE0 && *p <= 0xEF ? 3 : *p >= 0xF0 && *p <= 0xF4 ? 4 : 0;
        if (length == 0) return {false, look.MultiByte};
        for (int k = 1; k < length; ++k) {
            if (p + k == end) return look;  // cut off by the end of what was read
            if ((p[k] & 0xC0) != 0x80) return {false, look.MultiByte};
        }
        look.MultiByte = true;
        p += length;
    }
    return look;
}

// Whether the bytes hold a double-byte character of code page 932 or a
// half-width kana, and nothing that cannot be code page 932.
bool LooksLikeCp932(const std::string& bytes) {
    bool nonAscii = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) continue;
        nonAscii = true;
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            if (i + 1 == bytes.size()) break;
            const auto t = static_cast<std::uint8_t>(bytes[i + 1]);
            if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
            // Steps over the second byte, which must not be judged by itself: in 82 A0 the A0
            // would fail the range test below.
            ++i;
        } else if (b < 0xA1 || b > 0xDF) {
            return false;
        }
    }
    return nonAscii;
}

}  // namespace

bool LooksLikeUtf8Text(const std::string& firstBytes) {
    const TUtf8Look utf8 = LookAsUtf8(firstBytes);
    return utf8.Valid && (utf8.MultiByte || firstBytes.compare(0, 3, "\xEF\xBB\xBF") == 0);
}

bool HasLfLineEndsOnly(const std::string& firstBytes) {
    return firstBytes.find('\n') != std::string::npos && firstBytes.find('\r') == std::string::npos;
}

std::vector<std::string> SourceNotices(const std::string& name, const std::string& firstBytes,
                                       const hanzen::library::TRecordFormat& format,
                                       const hanzen::library::TConvertReport& report) {
    std::vector<std::string> notices;
    // Fewer bytes than the limit mean the whole source was seen, so the words about 64 KiB are
    // left out.
    const std::string first = firstBytes.size() >= kSniffSize ? "in its first 64 KiB" : "";
    if (!format.LfEndsRecord && HasLfLineEndsOnly(firstBytes))
        notices.push_back(name + " has LF line ends and no CR" + (first.empty() ? "" : " " + first) +
                          ": a record ends at CR or CR LF, so it was read as one record; --lf reads it by lines");
    // Plain ASCII raises neither notice, since both looks need a byte beyond it. The second test
    // asks for invalid UTF-8 first because LooksLikeCp932 alone also accepts UTF-8 text: in E3 81
    // 82 it takes E3 81 as a pair and 82 as a pair cut off at the end.
    if (format.Encoding == TEncoding::Cp932 && LooksLikeUtf8Text(firstBytes))
        notices.push_back(name + " looks like UTF-8 text but was read as code page 932; --encoding=utf-8 reads "
                                 "it as UTF-8");
    else if (format.Encoding == TEncoding::Utf8 && !LookAsUtf8(firstBytes).Valid && LooksLikeCp932(firstBytes))
        notices.push_back(name + " looks like code page 932 text but was read as UTF-8 (its bytes that are no "
                                 "UTF-8 were copied as they are); --encoding=cp932 reads it as code page 932");
    if (report.UnclosedQuoteLine != 0)
        notices.push_back(name + ": the quote opened on line " + std::to_string(report.UnclosedQuoteLine) +
                          " never closes, so the rest of the source is one field (written back as it was, "
                          "without a closing quote)");
    return notices;
}

}  // namespace hanzen::cli
