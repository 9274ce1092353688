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
// An EInOutError also names the path of the failed operation, so that a tool
// can show it; the path is not part of the message.
#pragma once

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

class EInOutError : public Exception {
public:
    explicit EInOutError(int code, std::string path = std::string());

    // The path the failed operation was working on (may be empty).
    const std::string& Path() const noexcept { return FPath; }

    int ErrorCode;

private:
    std::string FPath;
};

// The code page 932 message of an EInOutError with the given code.
std::string InOutErrorMessage(int code);

}  // namespace hanzen::library
