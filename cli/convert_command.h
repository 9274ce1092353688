// hanzen convert apart from its command line: the conversions that parsed
// options ask for, with what the user should hear handed to a listener. The
// tool prints it on standard error; the Python module (python/) runs the same
// code and raises or warns instead.
#pragma once

#include <stdexcept>
#include <cstdint>
#include <string>

#include "cli/convert_args.h"
#include "library/driver.h"

namespace hanzen::cli {

// Why a conversion did not happen.
struct TConvertFailure {
    int Status = 0;        // the exit status it gives (kExitRefused, kExitIoError)
    int Code = 0;          // a file error's code (library/errors.h); 0 for a refusal
    bool SameFile = false;  // refused by --same-file-check
    std::string Message;   // a file error's message, UTF-8; empty for a refusal
    std::string Path;      // the path the failure concerns, as the user gave it
    std::string Text;      // the whole report in words, UTF-8
};

class TConvertListener {
public:
    virtual ~TConvertListener() = default;
    // Something worth knowing that changes nothing (never with --quiet).
    virtual void Notice(const std::string& text) = 0;
    // One conversion failed or was refused; the others still run.
    virtual void Failed(const TConvertFailure& failure) = 0;
    // Whether a progress display may show on the terminal.
    virtual bool WantsProgress() const = 0;
};

// A settings file that args name and that cannot be read (missing, a
// folder, no regular file, unreadable): converting with other settings than
// those asked for would rewrite files wrongly, so nothing is converted.
class EUnreadableSettings : public std::runtime_error {
public:
    EUnreadableSettings(const std::string& path, const std::string& reason)
        : std::runtime_error("cannot read the settings file '" + path + "': " + reason + "; nothing converted"),
          Path(path) {}
    std::string Path;
};

// Sets the library-wide settings to those of a fresh process, then installs
// the settings that args give on the command line (a preset, --col ...) on
// top of the settings file they name. Returns the settings file still to be
// loaded (LoadSettings) when args give none on the command line, else "".
// Throws EUnreadableSettings when args name a settings file that cannot be
// read. The caller holds the library lock (library/platform/library_lock.h).
std::string InstallSettings(const TConvertArgs& args, TConvertListener& listener);

// What a conversion that ended at a 0x1A tells the user: the notice of the
// bytes after it that were not converted ("" when there were none), and the
// refusal to convert in place when bytes follow it (without --force).
std::string EndMarkNotice(const std::string& src, const hanzen::library::TConvertReport& report);
std::string EndMarkRefusal(const std::string& src, std::uint64_t markOffset, std::uint64_t bytesAfter);

// Runs hanzen convert with args (Help not set) and returns its exit status:
// the highest of every conversion's. Takes the library lock for the whole
// run, so the caller must not hold it.
int RunConvertArgs(const TConvertArgs& args, TConvertListener& listener);

}  // namespace hanzen::cli
