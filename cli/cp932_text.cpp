/*
 * Recodes whole strings between code page 932 and UTF-8, and separately renders a field as
 * printable UTF-8 with its column count. Both jobs go through iconv, and each call opens and
 * closes its own descriptor, so calls share no state. Input that does not convert is reported in
 * the result itself: the recoding path puts '?' for it, the display path writes the bytes as
 * escapes. The UTF-8 display path decodes by hand and hands only its ASCII bytes to the code page
 * 932 one.
 */
#include "cli/cp932_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace hanzen::cli {

namespace {

// Converts with iconv, putting '?' for what cannot be converted. From UTF-8 a
// character that has no place is skipped whole, not byte by byte.
std::string Recode(const char* to, const char* from, bool fromUtf8, const std::string& text) {
    iconv_t cd = ::iconv_open(to, from);
    // Without a converter the text comes back unchanged, still in its old encoding.
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t rc = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        // E2BIG only means the 256-byte buffer is full: its content is already appended, and the
        // next pass goes on from where iconv left in and inLeft.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            ++in;
            --inLeft;
            // The continuation bytes (10xxxxxx) go with their lead byte, so a three-byte character
            // gives one '?', not three.
            while (fromUtf8 && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --inLeft;
            }
        }
    }
    ::iconv_close(cd);
    return out;
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// One character through iconv; empty when it has no Unicode form.
std::string Decode(iconv_t cd, const char* bytes, std::size_t size) {
    char buffer[16];
    char* in = const_cast<char*>(bytes);
    char* o = buffer;
    std::size_t inLeft = size, oLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A partial conversion counts as none, so the caller never shows half a character.
    if (::iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    return std::string(buffer, static_cast<std::size_t>(o - buffer));
}

void AppendEscape(TDisplayText& out, unsigned char c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out.Utf8 += hex;
    out.Width += 4;
}

}  // namespace

std::string Cp932ToUtf8(const std::string& text) { return Recode("UTF-8", "CP932", false, text); }

std::string Utf8ToCp932(const std::string& text) { return Recode("CP932", "UTF-8", true, text); }

TDisplayText ForDisplay(const std::string& cp932) {
    TDisplayText out;
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    const bool canDecode = cd != reinterpret_cast<iconv_t>(-1);
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(cp932[i]);
        switch (c) {
        // These cases come before the printable range because the backslash, 0x5C, lies inside it.
        // A 0x5C that is the second byte of a pair, as in 0x95 0x5C, does not get here, since the
        // loop steps over it with its lead byte.
        case '\t': out.Utf8 += "\\t"; out.Width += 2; continue;
        case '\n': out.Utf8 += "\\n"; out.Width += 2; continue;
        case '\r': out.Utf8 += "\\r"; out.Width += 2; continue;
        case '\\': out.Utf8 += "\\\\"; out.Width += 2; continue;
        default: break;
        }
        if (c >= 0x20 && c <= 0x7E) {
            out.Utf8 += static_cast<char>(c);
            ++out.Width;
            continue;
        }
        // A lead byte at the end of the text or before an invalid trail byte gets size 0: it is
        // escaped alone and the next byte is examined afresh.
        const std::size_t size = IsLead(c) && i + 1 < cp932.size() && IsTrail(static_cast<unsigned char>(cp932[i + 1])) ? 2
                                 : (c >= 0xA1 && c <= 0xDF)                                                            ? 1
                                                                                                                       : 0;
        const std::string decoded = size != 0 && canDecode ? Decode(cd, cp932.data() + i, size) : std::string();
        if (decoded.empty()) {
            // a control byte, or bytes that are no character
            AppendEscape(out, c);
            // A well-formed pair without a Unicode form is escaped whole, taking eight columns.
            if (size == 2) AppendEscape(out, static_cast<unsigned char>(cp932[i + 1]));
        } else {
            out.Utf8 += decoded;
            out.Width += size;
        }
        if (size == 2) ++i;
    }
    if (canDecode) ::iconv_close(cd);
    return out;
}

TDisplayText ForDisplayUtf8(const std::string& utf8) {
    TDisplayText out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            // the same escapes as code page 932 text
            const std::string one = ForDisplay(std::string(1, static_cast<char>(c))).Utf8;
            out.Utf8 += one;
            // The result for an ASCII byte is itself ASCII, so its bytes equal its columns: 1 for
            // 'a', 2 for a tab, 4 for 0x1B.
            out.Width += one.size();
            ++p;
            continue;
        }
        const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool valid = length != 0 && end - p >= length;
        for (int k = 1; valid && k < length; ++k) valid = (p[k] & 0xC0) == 0x80;
        // Only one byte is consumed, so reading resumes at the very next one: a cut-off E3 81
        // shows as \xE3\x81.
        if (!valid) {
            AppendEscape(out, c);
            ++p;
            continue;
        }
        // The mask keeps the lead byte's payload and each further byte adds six bits: E3 81 82
        // gives 3, then 0xC1, then 0x3042, which is two columns wide.
        std::uint32_t u = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (int k = 1; k < length; ++k) u = (u << 6) | (p[k] & 0x3F);
        out.Utf8.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
        // Wide on a terminal: CJK, kana, full-width forms and beyond the BMP;
        // the half-width forms are narrow.
        const bool halfWidth = u >= 0xFF61 && u <= 0xFFDC;
        out.Width += !halfWidth && u >= 0x1100 ? 2 : 1;
        p += length;
    }
    return out;
}

}  // namespace hanzen::cli
