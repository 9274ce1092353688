// The error types of the conversion library.
//
// Exception is the base of every error the library raises on purpose; it holds
// a message in code page 932. EInOutError reports a failed file operation: its
// ErrorCode is the system's error number (mapped onto the codes below by the
// platform file layer) and its message is chosen by that code alone:
//
//     2    the file was not found
//     3    the file name is not valid
//     4    too many open files
//     5    access denied
//     100  read past the end of the file
//     101  the disk is full
//     106  the input is not a number
//     any other code: "I/O error (code)"
//
// An EInOutError also names the path of the failed operation as the caller
// gave it (the destination's path for a failure on the temporary file that
// takes its place), and which of the call's files it concerned, so that a
// tool can show them; neither is part of the message.
//
// ESourceChanged reports a source that changed while it was read.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace hanzen::library {

class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    // The message in code page 932.
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Which of a conversion's files a failure concerned.
enum class TFileRole { Other, Source, Destination };

class EInOutError : public Exception {
public:
    explicit EInOutError(int code, std::string path = std::string(), TFileRole role = TFileRole::Other);

    // The path the failed operation was working on (may be empty).
    const std::string& Path() const noexcept { return FPath; }
    TFileRole Role() const noexcept { return FRole; }

    int ErrorCode;

private:
    std::string FPath;
    TFileRole FRole;
};

// Bytes follow the first 0x1A of the source, which ends its input, and the
// caller asked for them to be refused rather than dropped
// (TConvertOptions::RefuseBytesAfterEndMark).
class EBytesAfterEndMark : public Exception {
public:
    EBytesAfterEndMark(std::string path, std::uint64_t markOffset, std::uint64_t bytesAfter);

    const std::string& Path() const noexcept { return FPath; }
    std::uint64_t MarkOffset;
    std::uint64_t BytesAfter;

private:
    std::string FPath;
};

// The message of ESourceChanged.
inline constexpr char kSourceChangedMessage[] = "the source changed while it was read";

// The source's size or modification time differed after it was read from
// what they were when it was opened: what was read may mix old and new
// content, so the destination is left as it was.
class ESourceChanged : public Exception {
public:
    explicit ESourceChanged(std::string path);

    const std::string& Path() const noexcept { return FPath; }

private:
    std::string FPath;
};

// The code page 932 message of an EInOutError with the given code.
std::string InOutErrorMessage(int code);

}  // namespace hanzen::library
