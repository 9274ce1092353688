/*
 * Builds the library's exceptions and picks a file error's text from its code alone. Each
 * constructor hands its message to the base Exception, which owns it, and keeps the path and other
 * details beside it, so a caller wanting those must ask the derived type.
 */
#include "library/errors.h"

#include <cstdio>
#include <utility>

namespace hanzen::library {

namespace {

// The messages in code page 932, one escape per byte.
// ﾌｧｲﾙが見つかりません
constexpr char kFileNotFound[] =
    "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// 不正なﾌｧｲﾙ名です
constexpr char kInvalidFileName[] =
    "\x95\x73\x90\xB3\x82\xC8\xCC\xA7\xB2\xD9\x96\xBC\x82\xC5\x82\xB7";
// ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます
constexpr char kTooManyOpenFiles[] =
    "\xB5\xB0\xCC\xDF\xDD\x82\xB5\x82\xBD\xCC\xA7\xB2\xD9\x82\xAA\x91\xBD\x82\xB7\x82\xAC"
    "\x82\xDC\x82\xB7";
// ﾌｧｲﾙへのｱｸｾｽが拒否されました
constexpr char kAccessDenied[] =
    "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA"
    "\x82\xDC\x82\xB5\x82\xBD";
// ﾌｧｲﾙの末尾以降を読み込みました
constexpr char kReadBeyondEnd[] =
    "\xCC\xA7\xB2\xD9\x82\xCC\x96\x96\x94\xF6\x88\xC8\x8D\x7E\x82\xF0\x93\xC7\x82\xDD\x8D\x9E"
    "\x82\xDD\x82\xDC\x82\xB5\x82\xBD";
// ﾃﾞｨｽｸがいっぱいです
constexpr char kDiskFull[] =
    "\xC3\xDE\xA8\xBD\xB8\x82\xAA\x82\xA2\x82\xC1\x82\xCF\x82\xA2\x82\xC5\x82\xB7";
// 入力値が数値ではありません
constexpr char kInvalidInput[] =
    "\x93\xFC\x97\xCD\x92\x6C\x82\xAA\x90\x94\x92\x6C\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1";
// I/O ｴﾗｰ (%d)
constexpr char kOtherError[] = "I/O \xB4\xD7\xB0 (%d)";

}  // namespace

Exception::Exception(std::string message) : FMessage(std::move(message)) {}

// The base is built first, so the message is fixed here and a later change to the public ErrorCode
// does not alter it.
EInOutError::EInOutError(int code, std::string path, TFileRole role)
    : Exception(InOutErrorMessage(code)), ErrorCode(code), FPath(std::move(path)), FRole(role) {}

// The driver passes 0 for bytesAfter when it cannot tell the count, as with a pipe, so 0 does not
// mean that nothing follows.
EBytesAfterEndMark::EBytesAfterEndMark(std::string path, std::uint64_t markOffset, std::uint64_t bytesAfter)
    : Exception("bytes follow the end-of-input mark (0x1A)"),
      MarkOffset(markOffset),
      BytesAfter(bytesAfter),
      FPath(std::move(path)) {}

ESourceChanged::ESourceChanged(std::string path) : Exception(kSourceChangedMessage), FPath(std::move(path)) {}

std::string InOutErrorMessage(int code) {
    // Only the default text carries the number: 5 gives kAccessDenied alone, while 13 ends in
    // "(13)".
    switch (code) {
    case 2: return kFileNotFound;
    case 3: return kInvalidFileName;
    case 4: return kTooManyOpenFiles;
    case 5: return kAccessDenied;
    case 100: return kReadBeyondEnd;
    case 101: return kDiskFull;
    case 106: return kInvalidInput;
    default: {
        // The format takes 13 bytes with its terminator, so text has 29; the longest 32-bit value,
        // -2147483648, replaces the two bytes of %d with 11 and needs 22.
        char text[sizeof kOtherError + 16];
        std::snprintf(text, sizeof text, kOtherError, code);
        return text;
    }
    }
}

}  // namespace hanzen::library
