/*
 * csvconvert.h: the C interface of the conversion library (libcsvconvert).
 *
 * The library converts a delimited text file in code page 932 column by
 * column between half-width and full-width forms, as a settings (INI) file
 * says. Paths are NUL-terminated byte strings in the system's encoding; the
 * library only reads them. A NULL path counts as an empty one.
 *
 * The settings belong to the whole library and persist from one call to the
 * next. A host may call from several threads at once: the library runs one
 * CSVConvert at a time, each whole call (settings load, conversion,
 * replacement) after the other, so every call converts with the settings of
 * its own load. The last error is kept per thread, so it is asked for on the
 * thread that made the call.
 */
#ifndef CSVCONVERT_H
#define CSVCONVERT_H

#include <stdint.h>

#if defined(_WIN32)
/* The DLL exports by csvconvert.def alone, undecorated and at fixed ordinals
   (1 GetDllVersion, 2 CSVConvert, 3 CSVGetLastError); dllexport would add the
   decorated names. */
#  if defined(CSVCONVERT_BUILDING)
#    define CSVCONVERT_API
#  else
#    define CSVCONVERT_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define CSVCONVERT_API __attribute__((visibility("default")))
#else
#  define CSVCONVERT_API
#endif

/* The exports use stdcall on 32-bit Windows and the platform's C convention
   everywhere else. */
#if defined(_WIN32) && !defined(_WIN64)
#  define CSVCONVERT_CALL __stdcall
#else
#  define CSVCONVERT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface: 1. */
CSVCONVERT_API int32_t CSVCONVERT_CALL GetDllVersion(void);

/*
 * Converts the file src into dst with the settings file settings.
 *
 * Returns 1 when the whole source was converted and dst replaced by the
 * result. When the low 16 bits of sameFileFlag are not 0 and src and dst are
 * equal once ASCII letters are folded to upper case, returns 0 and does
 * nothing (no settings are loaded, no file is touched). With the flag at 0,
 * src and dst may be the same file, which is then converted in place.
 *
 * A settings path that names no file keeps the settings of the previous load
 * (all zero, TAB-separated, before the first one).
 *
 * On a failure returns -1; dst keeps its content and no temporary file is
 * left behind. CSVGetLastError then tells what failed. (One failure comes
 * after dst is replaced: the sync that makes the replacement durable.)
 *
 * A dst that is a symbolic link stays one and the file it names is converted,
 * when the link is the caller's or its folder owner's; other links, links
 * that end nowhere or at no regular file, and a dst the caller may not write
 * fail with code 5. The replaced file's owner, group, mode bits, extended
 * attributes and ACL are kept. A source that changes while it is read fails
 * with code -1 and the message "the source changed while it was read".
 *
 * On Windows a failure does not return: once the library's files are closed
 * and the error is kept for CSVGetLastError, CSVConvert raises a structured
 * exception, non-continuable, with the code CSVCONVERT_EXCEPTION_CODE and the
 * parameters described below. A host catches it with __try/__except or a
 * frame-based handler; a vectored handler sees it but cannot resume it.
 * Left unhandled, it ends the process. No C++ exception ever leaves the DLL.
 */
CSVCONVERT_API int16_t CSVCONVERT_CALL CSVConvert(const char* src, const char* dst,
                                                  int32_t sameFileFlag, const char* settings);

/*
 * The error of the last CSVConvert call on this thread.
 *
 * Returns its code, or 0 when that call succeeded (or there was none). A code
 * above 0 is a failed file operation (EInOutError) and is the system's error
 * number, mapped onto 2 file not found, 3 invalid file name, 4 too many open
 * files, 5 access denied (a read-only destination included), 101 disk full;
 * -1 is any other failure (out of memory, for one).
 *
 * When code is not NULL it receives the same value. When message is not NULL
 * and size is above 0, the message (code page 932) is copied there, cut to
 * fit in size bytes with its terminating NUL, never inside a double-byte
 * character; it is empty after a success.
 */
CSVCONVERT_API int32_t CSVCONVERT_CALL CSVGetLastError(int32_t* code, char* message, int32_t size);

#if defined(_WIN32)
/* The structured exception of a failed CSVConvert: ExceptionCode, with
   EXCEPTION_NONCONTINUABLE in ExceptionFlags. */
#  define CSVCONVERT_EXCEPTION_CODE 0xE0494F45u
/* Its NumberParameters, and what each of ExceptionInformation[0..3] holds:
   the error code as CSVGetLastError returns it (-1 comes as 0xFFFFFFFF); a
   const char* to the message (code page 932, NUL-terminated, in the library's
   storage, valid until the next CSVConvert call on the same thread); the
   message's length in bytes; a const char* to the error's type name,
   "EInOutError" for a failed file operation (a code above 0) and "Exception"
   for anything else. */
#  define CSVCONVERT_EXCEPTION_PARAMETERS 4
#  define CSVCONVERT_EXCEPTION_ERROR_CODE 0
#  define CSVCONVERT_EXCEPTION_MESSAGE 1
#  define CSVCONVERT_EXCEPTION_MESSAGE_LENGTH 2
#  define CSVCONVERT_EXCEPTION_TYPE_NAME 3
#endif

/* The types of the exports, for hosts that look them up at run time. */
typedef int32_t(CSVCONVERT_CALL* TGetDllVersionProc)(void);
typedef int16_t(CSVCONVERT_CALL* TCSVConvertProc)(const char* src, const char* dst,
                                                  int32_t sameFileFlag, const char* settings);
typedef int32_t(CSVCONVERT_CALL* TCSVGetLastErrorProc)(int32_t* code, char* message, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* CSVCONVERT_H */
