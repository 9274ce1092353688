// The C exports of the shared library. No C++ exception leaves them: a failed
// conversion returns -1 and leaves its error for CSVGetLastError. On Windows
// it raises the structured exception of csvconvert.h instead of returning.
// Calls from several threads are serialised by the library lock
// (library/platform/library_lock.h); the last error is kept per thread.
#include "csvconvert.h"

#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

#include "library/driver.h"
#include "library/errors.h"
#include "library/platform/library_lock.h"

namespace {

// The code of every failure that is not a file operation's.
constexpr std::int32_t kOtherFailureCode = -1;

// The last error, in fixed storage so that keeping it cannot fail. The type
// name is there for a debugger; through the C interface the kind of error
// shows in the code's sign.
struct TLastError {
    const char* TypeName = "";
    std::int32_t Code = 0;
    char Message[256] = {};
};

thread_local TLastError lastError;

bool IsLeadByte(unsigned char b) noexcept { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The length of the longest start of text that fits in limit bytes and ends
// on a character boundary.
std::size_t CutToFit(const char* text, std::size_t limit) noexcept {
    std::size_t i = 0;
    while (text[i] != '\0') {
        std::size_t width = IsLeadByte(static_cast<unsigned char>(text[i])) && text[i + 1] != '\0' ? 2 : 1;
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

void KeepError(const char* typeName, std::int32_t code, const char* message) noexcept {
    lastError.TypeName = typeName;
    lastError.Code = code;
    const std::size_t n = CutToFit(message, sizeof lastError.Message - 1);
    std::memcpy(lastError.Message, message, n);
    lastError.Message[n] = '\0';
}

std::string PathOf(const char* path) { return path ? std::string(path) : std::string(); }

#ifdef _WIN32
// Raises the kept error as the structured exception of csvconvert.h. Called
// after the catch blocks, never inside one: GCC's 32-bit frames run no
// destructors when the host's handler unwinds them, so by then every file
// must be closed and the C++ exception finished, or the files would stay open
// and the runtime would still hold the exception.
void RaiseLastError() noexcept {
    const ULONG_PTR parameters[CSVCONVERT_EXCEPTION_PARAMETERS] = {
        static_cast<ULONG_PTR>(static_cast<LONG_PTR>(lastError.Code)),
        reinterpret_cast<ULONG_PTR>(lastError.Message),
        static_cast<ULONG_PTR>(std::strlen(lastError.Message)),
        reinterpret_cast<ULONG_PTR>(lastError.Code > 0 ? "EInOutError" : "Exception"),
    };
    ::RaiseException(CSVCONVERT_EXCEPTION_CODE, EXCEPTION_NONCONTINUABLE, CSVCONVERT_EXCEPTION_PARAMETERS,
                     parameters);
}
#endif

}  // namespace

extern "C" {

CSVCONVERT_API std::int32_t CSVCONVERT_CALL GetDllVersion(void) { return 1; }

CSVCONVERT_API std::int16_t CSVCONVERT_CALL CSVConvert(const char* src, const char* dst,
                                                       std::int32_t sameFileFlag,
                                                       const char* settings) {
    {
        // Held for the whole call, from the settings load to the replaced
        // destination, and let go at the end of this block: before the
        // structured exception below, whose unwind would not let it go.
        hanzen::library::platform::TLibraryLock lock;
        try {
            const auto flag = static_cast<std::int16_t>(static_cast<std::uint32_t>(sameFileFlag) & 0xFFFFu);
            const int result = hanzen::library::ConvertFile(PathOf(src), PathOf(dst), flag, PathOf(settings));
            KeepError("", 0, "");
            return static_cast<std::int16_t>(result);
        } catch (const hanzen::library::EInOutError& e) {
            KeepError("EInOutError", e.ErrorCode, e.Message().c_str());
        } catch (const std::bad_alloc&) {
            KeepError("EOutOfMemory", kOtherFailureCode, "Out of memory");
        } catch (const hanzen::library::Exception& e) {
            KeepError("Exception", kOtherFailureCode, e.Message().c_str());
        } catch (const std::exception& e) {
            KeepError("Exception", kOtherFailureCode, e.what());
        } catch (...) {
            KeepError("Exception", kOtherFailureCode, "Unknown error");
        }
    }
#ifdef _WIN32
    RaiseLastError();
#endif
    return -1;
}

CSVCONVERT_API std::int32_t CSVCONVERT_CALL CSVGetLastError(std::int32_t* code, char* message,
                                                            std::int32_t size) {
    if (code) *code = lastError.Code;
    if (message && size > 0) {
        std::size_t n = CutToFit(lastError.Message, static_cast<std::size_t>(size) - 1);
        std::memcpy(message, lastError.Message, n);
        message[n] = '\0';
    }
    return lastError.Code;
}

}  // extern "C"
