// hanzen convert: delimited files through the conversion driver, which the
// tool links statically (the same code the shared library exports).
//
// Settings given on the command line (a preset, --separator, --all, --col)
// are built into the library-wide settings before the driver runs, and the
// driver is then handed no settings path, so it converts with exactly those;
// without any, the driver loads the settings file itself as it always does.
// '-' as SRC or DST goes through the tool's file layer (cli/tool_files.h),
// which gives the driver standard input or output in place of a file.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/convert_command.h"
#include "cli/convert_args.h"
#include "cli/cp932_text.h"
#include "cli/file_messages.h"
#include "cli/output_folder.h"
#include "cli/overlapped_files.h"
#include "cli/preview.h"
#include "cli/progress.h"
#include "cli/settings_explain.h"
#include "library/settings_keys.h"
#include "cli/settings_model.h"
#include "cli/source_notices.h"
#include "cli/stop_signals.h"
#include "cli/tool_files.h"
#include "library/driver.h"
#include "library/errors.h"
#include "library/platform/file.h"
#include "library/platform/regular_file.h"
#include "library/platform/library_lock.h"
#include "library/settings.h"

namespace hanzen::cli {

namespace {

void PrintConvertHelp(std::FILE* f) {
    std::fputs(
        "Usage: hanzen convert SRC [DST] [OPTIONS]\n"
        "       hanzen convert SRC... --output-dir DIR [OPTIONS]\n"
        "       hanzen convert --diff SRC... [OPTIONS]\n"
        "\n"
        "Converts the delimited file SRC (code page 932, fields separated by comma or\n"
        "TAB, no quoting, unless the options below say otherwise) column by column as\n"
        "the settings say, and writes the records, each ended by CR LF, to DST. DST\n"
        "is replaced only once the whole of SRC is converted and keeps its content on\n"
        "any failure. Without DST, SRC is converted in place. SRC '-' reads standard\n"
        "input, DST '-' writes standard output; '-' alone converts standard input to\n"
        "standard output.\n"
        "\n"
        "Settings: a settings file, or a preset, or options on the command line, which\n"
        "change the file's or the preset's values for what they name.\n"
        "  --settings FILE, --settings=FILE\n",
        f);
    std::fputs(WrapHelp("      ", "the settings (INI) file: " + SettingsFileKeys() +
                                       ". Without one, fields split at TAB and nothing is converted; "
                                       "a FILE that cannot be read is an error. Keys the library never "
                                       "reads, values that are no integer and sections past " +
                                       std::string(hanzen::library::kColCountKey) +
                                       " are noticed on standard error")
                   .c_str(),
               f);
    std::fputs("      e.g. hanzen convert in.csv out.csv --settings columns.ini\n", f);
    std::fputs(SettingsOptionsHelp("hanzen convert in.csv out.csv").c_str(), f);
    std::fputs(
        "    e.g. hanzen convert in.csv out.csv --settings columns.ini --col 2:kana=full\n"
        "         hanzen convert in.csv out.csv --all kana=full --col 1:alpha=half\n"
        "\n"
        "Records and text (options of a run; hanzen settings --write stores only\n"
        "--quoted and --encoding, as [Common] Quote=1 and Encoding=65001):\n"
        "  --quoted\n"
        "      quoted fields (RFC 4180, with either separator): a field in double quotes\n"
        "      may hold the separator, CR and LF; \"\" in it is one quote. Only the\n"
        "      content converts; a field is quoted in the output whenever the conversion\n"
        "      would otherwise add or move a column\n"
        "      e.g. hanzen convert in.csv out.csv --quoted --col 2:kana=full\n"
        "  --encoding cp932|utf-8, --encoding=cp932|utf-8\n"
        "      the text of SRC and DST (default cp932). In UTF-8 each character code\n"
        "      page 932 has converts as its code page 932 form does; every other byte\n"
        "      (emoji, characters code page 932 lacks, invalid UTF-8) is copied as it is\n"
        "      e.g. hanzen convert in.csv out.csv --encoding=utf-8 --all kana=full\n"
        "  --lf\n"
        "      a record also ends at a lone LF (files from Linux and macOS), and records\n"
        "      are written with LF\n"
        "      e.g. hanzen convert in.csv out.csv --lf --col 3:kana=full\n"
        "  --eol crlf|lf, --eol=crlf|lf\n"
        "      the line end written after each record (default CR LF; LF with --lf)\n"
        "      e.g. hanzen convert in.csv out.csv --eol=lf --preset bank\n"
        "  --header\n"
        "      copy the first record (the column names) unchanged\n"
        "      e.g. hanzen convert in.csv out.csv --header --col 2:kana=full\n"
        "\n"
        "Files and output:\n"
        "  --output-dir DIR, --output-dir=DIR\n"
        "      convert every SRC into DIR under its own name; DIR is created, with its\n"
        "      parents, when it does not exist\n"
        "      e.g. hanzen convert jan.csv feb.csv --output-dir converted --preset bank\n"
        "  --same-file-check\n"
        "      do nothing (exit 1) when SRC and DST are the same file: the same path, a\n"
        "      link to it, a hard link, another spelling ('./data.csv')\n"
        "      e.g. hanzen convert data.csv ./data.csv --same-file-check\n"
        "  --force\n"
        "      convert in place also when bytes follow a 0x1A byte, which ends the input:\n"
        "      they are dropped (without --force, nothing is converted, exit 1)\n"
        "      e.g. hanzen convert data.csv --force\n"
        "  --diff, --diff=N\n"
        "      write nothing; show the first N (10) records that change, before and after,\n"
        "      with the changed fields marked, and how many fields change per column\n"
        "      e.g. hanzen convert --diff in.csv --settings columns.ini\n"
        "  --jobs N, --jobs=N\n"
        "      convert on N threads (1..64; default: the cores available, at most 4);\n"
        "      the output is the same whatever N\n"
        "      e.g. hanzen convert big.csv out.csv --settings columns.ini --jobs 2\n",
        f);
    std::fputs(kSimdHelp, f);
    std::fputs(
        "  -q, --quiet\n"
        "      no progress display and no notices (errors are still reported). The\n"
        "      display shows on a terminal while a file of 4 MB or more converts, and\n"
        "      ends with a summary line (bytes, records, seconds, MB/s)\n"
        "      e.g. hanzen convert big.csv out.csv --preset bank --quiet\n"
        "  -h, --help\n"
        "      show this help\n"
        "      e.g. hanzen convert --help\n"
        "\n"
        "A settings file that makes half-width kana of the first column full-width,\n"
        "in a comma-separated file:\n",
        f);
    {
        using namespace hanzen::library;
        std::fprintf(f, "  [%s]\n  %s=1\n  %s=1\n  [%s]\n  %s=2\n", kCommonSection, kSeparateKey, kColCountKey,
                     ColumnSectionName(1).c_str(), kColumnKeys[ckKana].Name);
    }
    std::fputs(
        "The same on the command line: --col 1:kana=full\n"
        "('hanzen settings --write FILE --col 1:kana=full' writes it.)\n"
        "\n"
        "Exit status: 0 converted, 1 refused (--same-file-check, or bytes after a\n"
        "0x1A that converting in place would lose), 2 usage error (an --output-dir\n"
        "output that is its own source included), 3 file error (the message names\n"
        "the path, the code, what is wrong and the remedy; in Japanese when LC_ALL,\n"
        "LC_MESSAGES or LANG names a ja locale). With several SRC the highest\n"
        "status of any.\n",
        f);
}

void ReportFileError(const hanzen::library::EInOutError& e, const TConversionPaths& paths,
                     TConvertListener& listener) {
    TConvertFailure failure;
    failure.Status = kExitIoError;
    failure.Code = e.ErrorCode;
    failure.Message = Cp932ToUtf8(e.Message());
    // The path as the user gave it: a failure on the temporary file is one
    // of the destination.
    failure.Path = e.Path() == paths.Source || e.Path().empty() ? paths.Source
                   : e.Path().find(hanzen::library::kTempFilePrefix) != std::string::npos ? paths.Destination
                                                                                           : e.Path();
    failure.Text = FileErrorMessage(e, paths, MessageLanguage());
    listener.Failed(failure);
}

// What hanzen settings would remark on the settings file, as notices: a
// misspelt key, a value that is no integer, a section past ColCount convert
// without a word otherwise.
void NoticeSettingsFindings(const std::string& path, TConvertListener& listener) {
    const std::optional<TSettings> settings = TSettings::ReadFile(path);
    const std::optional<std::vector<char>> bytes = hanzen::library::platform::ReadRegularFile(path);
    if (!settings || !bytes) return;  // an unreadable file is an error of its own
    std::istringstream remarks(ReviewSettingsText(std::string(bytes->begin(), bytes->end()), settings->ColCount.Value));
    for (std::string line; std::getline(remarks, line);) listener.Notice("settings '" + path + "', " + line);
}

// Tells the listener what the source's first bytes and the conversion's report
// suggest the user should know.
void TellSourceNotices(const std::string& src, const TFirstBytesFiles& files,
                       const hanzen::library::TRecordFormat& format, const hanzen::library::TConvertReport& report,
                       const TConvertArgs& args, TConvertListener& listener) {
    if (args.Quiet) return;
    const std::string name = src == kStandardStream ? "standard input" : "'" + src + "'";
    for (const std::string& notice : SourceNotices(name, files.FirstBytes(), format, report)) listener.Notice(notice);
}

// A refusal that writes nothing, for the listener.
int Refuse(int status, const std::string& path, const std::string& text, TConvertListener& listener,
           bool sameFile = false) {
    TConvertFailure failure;
    failure.Status = status;
    failure.SameFile = sameFile;
    failure.Path = path;
    failure.Text = text;
    listener.Failed(failure);
    return status;
}

// "the input ends at the 0x1A byte at offset N; the M bytes after it".
std::string EndMarkWords(std::uint64_t markOffset, bool bytesAfterKnown, std::uint64_t bytesAfter) {
    std::string words = "the input ends at the 0x1A byte at offset " + std::to_string(markOffset);
    if (bytesAfterKnown)
        words += "; the " + std::to_string(bytesAfter) + " bytes after it";
    else
        words += "; the bytes after it";
    return words;
}

int ConvertOne(const std::string& src, const std::string& dst, const TConvertArgs& args,
               const std::string& settingsPath, const hanzen::library::TRecordFormat& format,
               TConvertListener& listener) {
    // Same files by what they are, not by how their paths are spelt.
    std::string how;
    const bool sameFile = SameFile(src, dst, how);
    if (args.SameFileCheck && (sameFile || src == dst))
        return Refuse(kExitRefused, dst,
                      "'" + src + "' and '" + dst + "' are the same file (" + (sameFile ? how : "the same path") +
                          "); nothing converted",
                      listener, true);
    // With --output-dir an output that is its own source would convert the
    // source in place; with lossy settings the original would be gone.
    if (!args.OutputDir.empty() && sameFile)
        return Refuse(kExitUsage, dst,
                      "'" + dst + "' is the source '" + src + "' itself (" + how +
                          "); nothing converted: choose an --output-dir other than the sources' folder",
                      listener);
    const bool inPlace = src != kStandardStream && (src == dst || sameFile);

    std::optional<TProgress> progress;
    // Records written to the terminal itself would run through the display.
    const bool recordsOnTerminal = dst == kStandardStream && ::isatty(STDOUT_FILENO) == 1;
    if (listener.WantsProgress() && !recordsOnTerminal)
        progress.emplace(src == kStandardStream ? "standard input" : src);
    const bool stdinSource = src == kStandardStream;
    const int jobs = args.Threads != 0 ? args.Threads : DefaultThreads();
    // The reads and writes on threads of their own, beside the converting
    // thread (or the one that cuts chunks for the workers and writes theirs).
    TOverlappedFiles overlapped(hanzen::library::platform::SystemFileSystem());
    TToolFileSystem toolFiles(stdinSource, dst == kStandardStream, progress ? &*progress : nullptr, overlapped);
    TFirstBytesFiles files(toolFiles);
    try {
        hanzen::library::TRunOptions run;
        run.Jobs = jobs;
        run.Format = format;
        hanzen::library::TConvertReport report;
        run.Report = &report;
        // In place, what follows the mark would be gone for good.
        run.RefuseBytesAfterEndMark = inPlace && !args.Force;
        // Only the summary line needs it.
        run.CountChangedFields = progress.has_value();
        // The same-file check is made above, by identity; the library's
        // compares spellings.
        hanzen::library::ConvertFile(src, dst, 0, settingsPath, files, run);
        if (progress) progress->Complete(report.ChangedFields);
        TellSourceNotices(src, files, format, report, args, listener);
        if (const std::string notice = EndMarkNotice(src, report); !notice.empty() && !args.Quiet)
            listener.Notice(notice);
        return kExitOk;
    } catch (const hanzen::library::EBytesAfterEndMark& e) {
        if (progress) progress->Finish();
        return Refuse(kExitRefused, src, EndMarkRefusal(src, e.MarkOffset, e.BytesAfter), listener);
    } catch (const hanzen::library::EInOutError& e) {
        if (progress) progress->Finish();
        ReportFileError(e, {src, dst}, listener);
        return kExitIoError;
    } catch (const hanzen::library::ESourceChanged& e) {
        if (progress) progress->Finish();
        TConvertFailure failure;
        failure.Status = kExitIoError;
        failure.Code = -1;
        failure.Message = e.Message();
        failure.Path = src;
        // Standard output has had what was converted so far; a file has not.
        failure.Text = e.Message() + ": " + DescribePath(src, true) + "; " +
                       (dst == kStandardStream ? std::string("the output is incomplete")
                                               : "'" + dst + "' is left as it was") +
                       "; convert it again once nothing writes to it";
        listener.Failed(failure);
        return kExitIoError;
    }
}

int Preview(const TConvertArgs& args, const hanzen::library::TRecordFormat& format, TConvertListener& listener) {
    int worst = kExitOk;
    for (std::size_t n = 0; n < args.Sources.size(); ++n) {
        const std::string& src = args.Sources[n];
        if (args.Sources.size() > 1) std::cout << (n ? "\n" : "") << "==> " << src << " <==\n";
        std::optional<TProgress> progress;
        if (listener.WantsProgress()) progress.emplace(src == kStandardStream ? "standard input" : src);
        const bool stdinSource = src == kStandardStream;
        TToolFileSystem toolFiles(stdinSource, false, progress ? &*progress : nullptr);
        TFirstBytesFiles files(toolFiles);
        // The preview waits for the file's end, so that it never meets the
        // progress display on the terminal.
        std::ostringstream preview;
        try {
            const TPreviewCounts counts =
                PreviewFile(files, src, stdinSource ? "standard input" : src, args.DiffLimit, format, preview);
            if (progress) progress->Finish();
            std::cout << preview.str() << std::flush;
            hanzen::library::TConvertReport report;
            report.UnclosedQuoteLine = counts.UnclosedQuoteLine;
            TellSourceNotices(src, files, format, report, args, listener);
        } catch (const hanzen::library::EInOutError& e) {
            if (progress) progress->Finish();
            std::cout << preview.str() << std::flush;
            ReportFileError(e, {src, ""}, listener);
            worst = kExitIoError;
        }
    }
    return worst;
}

// The tool's listener: everything on standard error.
class TStandardErrorListener final : public TConvertListener {
public:
    explicit TStandardErrorListener(bool quiet) : FQuiet(quiet) {}
    void Notice(const std::string& text) override { std::fprintf(stderr, "hanzen convert: %s\n", text.c_str()); }
    void Failed(const TConvertFailure& failure) override {
        std::fprintf(stderr, "hanzen convert: %s\n", failure.Text.c_str());
    }
    bool WantsProgress() const override { return ProgressWanted(FQuiet); }

private:
    bool FQuiet;
};

}  // namespace

std::string EndMarkNotice(const std::string& src, const hanzen::library::TConvertReport& report) {
    if (!report.EndedAtMark || (report.BytesAfterMarkKnown && report.BytesAfterMark == 0)) return std::string();
    return DescribePath(src, true) + ": " +
           EndMarkWords(report.MarkOffset, report.BytesAfterMarkKnown, report.BytesAfterMark) + " were not converted";
}

std::string EndMarkRefusal(const std::string& src, std::uint64_t markOffset, std::uint64_t bytesAfter) {
    return DescribePath(src, true) + ": " + EndMarkWords(markOffset, true, bytesAfter) +
           " would be lost converting it in place; nothing converted (--force converts it all the same, without "
           "them; or name another DST)";
}

int RunConvert(int argc, char** argv) {
    TConvertArgs args;
    std::string error;
    if (!ParseConvertArgs(argc, argv, args, error)) {
        return UsageError("convert", error);
    }
    if (args.Help) {
        PrintConvertHelp(stdout);
        return kExitOk;
    }
    if (!ApplySimd(args.Simd, error)) {
        std::fprintf(stderr, "hanzen convert: %s\n", error.c_str());
        return kExitUsage;
    }
    TStandardErrorListener listener(args.Quiet);
    RemoveTempFileOnStopSignals();
    return RunConvertArgs(args, listener);
}

std::string InstallSettings(const TConvertArgs& args, TConvertListener& /*listener*/) {
    // A fresh process's settings, whatever a run before this one in the same
    // process (the Python module's) loaded.
    hanzen::library::ResetSettings();
    if (args.HasSettings) {
        std::string reason;
        if (!CanReadSettingsFile(args.Settings, reason)) throw EUnreadableSettings(args.Settings, reason);
    }
    if (!args.Inline.Any()) return args.Settings;
    std::optional<TSettings> settings;
    if (args.HasSettings) {
        settings = TSettings::ReadFile(args.Settings);
        if (!settings) throw EUnreadableSettings(args.Settings, "it could not be read");
    } else {
        settings = TSettings::EmptyFile();
    }
    settings->Apply(args.Inline);
    settings->Install();
    return std::string();
}

int RunConvertArgs(const TConvertArgs& args, TConvertListener& listener) {
    // The library-wide settings are this run's from here to its end.
    hanzen::library::platform::TLibraryLock lock;

    // The settings path the driver loads; empty once the settings are built here.
    std::string settingsPath;
    try {
        settingsPath = InstallSettings(args, listener);
    } catch (const EUnreadableSettings& e) {
        TConvertFailure failure;
        failure.Status = kExitIoError;
        failure.Path = e.Path;
        failure.Text = e.what();
        listener.Failed(failure);
        return kExitIoError;
    }
    if (args.HasSettings && !args.Quiet) NoticeSettingsFindings(args.Settings, listener);
    // The record format: the settings file's Quote and Encoding, then the
    // command line's options.
    hanzen::library::LoadSettings(settingsPath);
    const hanzen::library::TRecordFormat format = args.Format.Resolve(hanzen::library::SettingsFormat());
    if (args.Diff) return Preview(args, format, listener);

    if (!args.OutputDir.empty()) {
        const TOutputFolder folder = PrepareOutputFolder(args.OutputDir);
        if (!folder.Ready) {
            TConvertFailure failure;
            failure.Status = kExitIoError;
            failure.Path = args.OutputDir;
            failure.Text = "--output-dir: " + folder.Problem;
            listener.Failed(failure);
            return kExitIoError;
        }
        if (folder.Created && !args.Quiet) listener.Notice("created the folder '" + args.OutputDir + "' (--output-dir)");
    }
    int worst = kExitOk;
    for (const auto& [src, dst] : args.Jobs())
        worst = std::max(worst, ConvertOne(src, dst, args, settingsPath, format, listener));
    return worst;
}

}  // namespace hanzen::cli
