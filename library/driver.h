// The file conversion driver: converts one delimited text file record by
// record into a temporary file beside the destination, then puts the
// temporary file in the destination's place.
//
// Line reading. The input ends at the end of the file or at its first 0x1A
// byte. A line runs up to the next CR; the CR and an LF right after it are its
// line end, so a lone CR ends a line and an LF after anything else is an
// ordinary byte. An empty line is written as CR LF alone; every other line
// goes through the record conversion (library/record.h), which ends it with
// CR LF. An empty source gives no line; a last line without a line end is
// still a line. Lines stream through in pieces, so their length is unbounded.
//
// The destination is never lost: it is replaced in one step (rename) only
// after the whole source has been converted and the temporary file synced to
// disk, and on every failure it keeps its content and the temporary file is
// removed. After the rename the destination's folder is synced too, so that
// a power cut cannot undo a conversion reported as done; a failure of that
// last sync is reported although the new content is then in place.
//
// What is refused before anything is written, with code 5: a destination the
// caller may not open for writing (by the system's judgement of its
// effective ids, ACLs included) or whose owner may not (its mode bits, also
// when the caller is root); one that is no regular file (a folder, a FIFO, a
// device); a symbolic link that the platform layer will not follow
// (TFileSystem::ResolveDestination). A destination whose look-up fails for
// another reason than its absence is refused with that failure's code.
//
// A destination that is a symbolic link (followed safely) stays a link: the
// file it names is the one replaced, from a temporary file in that file's
// folder. The new file gets what the replaced one had beside its content
// (owner and group where permitted, every mode bit, extended attributes and
// the ACL: TFileSystem::KeepAttributes), or the default for a new file (0666
// less the umask) when there was none.
//
// A source that changes while it is read (its size or modification time
// differ after the read, for a regular file) fails with ESourceChanged.
//
// The temporary file is created exclusively beside the file it replaces (the
// current folder when the destination names none), under a name that starts
// with kTempFilePrefix and ends in random characters; an entry already
// there, a symbolic link included, is never opened, and another name is
// tried. Errors concerning it name the destination as the caller gave it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "library/errors.h"
#include "library/platform/file.h"
#include "library/record_format.h"

namespace hanzen::library {

// The start of every temporary file's name.
inline constexpr char kTempFilePrefix[] = "$$$$$$$$.~kn";

// Converts the file at src into dst with the settings file at settings, and
// returns 1. When sameFileFlag is not 0 and the two paths are equal after
// folding ASCII letters to upper case, it returns 0 at once: no settings are
// loaded and no file is touched. With the flag at 0, src and dst may name the
// same file, which is then converted in place.
//
// The settings are loaded (LoadSettings) before the source is opened; a
// settings path that names no file keeps the settings of the previous load.
//
// A failed file operation throws EInOutError with the failure's code and the
// path it concerned. Files are closed on every way out, the source first;
// the error thrown is the one that ended the conversion, unless closing a file
// fails as well, when the (last) failed close is thrown instead. Any other
// exception (from the record conversion, say) goes through the same clean-up.
int ConvertFile(const std::string& src, const std::string& dst, std::int16_t sameFileFlag,
                const std::string& settings);

// The same, with the file operations of the given file layer, converting on
// jobs threads when jobs is above 1 (the output is the same; the settings must
// not change meanwhile). The C exports always use one thread, and so does the
// Windows build, whose runtime has no threads.
int ConvertFile(const std::string& src, const std::string& dst, std::int16_t sameFileFlag,
                const std::string& settings, platform::TFileSystem& files, int jobs = 1);

// What a conversion found that its caller may tell the user.
struct TConvertReport {
    // With quoted fields: the line (from 1) where a quote opened that never
    // closed, so that the rest of the source became one field; 0 for none.
    std::uint64_t UnclosedQuoteLine = 0;
    // The input ended at a 0x1A byte, at this offset of the source.
    bool EndedAtMark = false;
    std::uint64_t MarkOffset = 0;
    // The bytes after the mark, known for a regular file (its size tells),
    // not for a pipe.
    bool BytesAfterMarkKnown = false;
    std::uint64_t BytesAfterMark = 0;
    // The fields whose converted bytes differ from their source bytes;
    // counted only when the run asks for it (TRunOptions::CountChangedFields).
    std::uint64_t ChangedFields = 0;
};

// The choices of one run beside its settings file.
struct TRunOptions {
    int Jobs = 1;  // threads, as above
    // The record format (library/record_format.h); unset: the format the
    // settings file asks for (SettingsFormat, after the settings are loaded),
    // which is the library's own unless it sets [Common] Quote or Encoding.
    std::optional<TRecordFormat> Format;
    TConvertReport* Report = nullptr;  // filled in when not null and the call returns 1
    // Bytes after the first 0x1A are never converted; with this set, a
    // source that has any (or a pipe, which cannot tell) fails with
    // EBytesAfterEndMark before the destination is touched, instead of the
    // conversion dropping them.
    bool RefuseBytesAfterEndMark = false;
    // Count TConvertReport::ChangedFields. Off, the plain format keeps its
    // single-pass record walk, which does not look at fields one by one.
    bool CountChangedFields = false;
};

// The same, with the choices of run.
int ConvertFile(const std::string& src, const std::string& dst, std::int16_t sameFileFlag,
                const std::string& settings, platform::TFileSystem& files, const TRunOptions& run);

// The steps of ConvertFile that put a new file in a destination's place, for
// a caller that writes the new content itself (the Python module's
// conversion of one file on many machines). Each throws EInOutError naming
// dst, as ConvertFile does.
struct TDestination {
    std::string Target;    // the file dst names (a symbolic link followed), which the new one replaces
    int Permissions = -1;  // the new file's: the target's, or -1 for a new file's default
    bool Replacing = false;  // a file is there to replace
};
// Resolves dst and refuses what ConvertFile refuses (see above), before
// anything is written.
TDestination PrepareDestination(platform::TFileSystem& files, const std::string& dst);
// Creates the new file, exclusively, beside the target; returns its path.
std::string CreateTempFile(platform::TFileSystem& files, const TDestination& destination, const std::string& dst,
                           platform::TFileHandle& file);
// Once the new file is written: gives it what the file it replaces had beside
// its content (owner, mode, extended attributes), and syncs it to disk.
void SealNewFile(platform::TFileSystem& files, const TDestination& destination, platform::TFileHandle file,
                 const std::string& dst);
// Puts the new file, sealed and closed, in the target's place; on a failure
// removes it.
void ReplaceDestination(platform::TFileSystem& files, const std::string& tempPath, const TDestination& destination,
                        const std::string& dst);

// Whether two paths are equal once every byte 'a'..'z' of each is lowered by
// 0x20 to 'A'..'Z' (trail bytes of double-byte characters included).
bool SamePathIgnoringAsciiCase(const std::string& a, const std::string& b);

}  // namespace hanzen::library
