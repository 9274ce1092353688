#include "cli/file_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cli/cp932_text.h"
#include "cli/tool_files.h"

namespace hanzen::cli {

namespace {

// What the file system shows is wrong, looked at after the failure.
enum class TProblem {
    Unknown,           // the code alone says it
    NoSuchFile,        // the source is not there
    SourceIsFolder,
    SourceUnreadable,
    FolderMissing,     // Place: the first folder of the path that is missing
    NotAFolder,        // Place: a part of the path that is a file
    FolderUnwritable,  // Place: the destination's folder
    ReadOnly,          // the destination file is read-only
    DestinationIsFolder,
    NotRegular,        // the destination is a FIFO, a device, a socket
    DanglingLink,      // Place: the missing file a destination link names
    RefusedLink,       // Place: what a refused destination link names
    DiskFull,
    TooManyFiles,
};

struct TDiagnosis {
    TProblem Problem = TProblem::Unknown;
    std::string Place;  // the folder or link target the problem names
};

constexpr int kNotFound = 2;
constexpr int kTooManyFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kDiskFull = 101;

bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// The folder a path's file is in, as typed ("." when it names none).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The first folder on the way to path's folder that is missing or a file.
TDiagnosis FolderOnTheWay(const std::string& path) {
    const std::string folder = FolderOf(path);
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        struct stat st;
        if (!part.empty() && part.back() != '/') {
            if (!Stat(part, st)) return {TProblem::FolderMissing, part};
            if (!S_ISDIR(st.st_mode)) return {TProblem::NotAFolder, part};
        }
        if (end == std::string::npos) break;
    }
    return {};
}

TDiagnosis DiagnoseSource(const std::string& path, int code) {
    if (code == kTooManyFiles) return {TProblem::TooManyFiles, {}};
    struct stat st;
    if (!Stat(path, st)) {
        const TDiagnosis way = FolderOnTheWay(path);
        if (way.Problem != TProblem::Unknown) return way;
        return {code == kNotFound ? TProblem::NoSuchFile : TProblem::Unknown, {}};
    }
    if (S_ISDIR(st.st_mode)) return {TProblem::SourceIsFolder, {}};
    if (code == kAccessDenied && ::access(path.c_str(), R_OK) != 0) return {TProblem::SourceUnreadable, {}};
    return {};
}

TDiagnosis DiagnoseDestination(const std::string& path, int code) {
    if (code == kDiskFull) return {TProblem::DiskFull, {}};
    if (code == kTooManyFiles) return {TProblem::TooManyFiles, {}};
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        const std::string to = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("?");
        if (!Stat(path, st)) return {TProblem::DanglingLink, to};
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0 && code == kAccessDenied)
            return {TProblem::RefusedLink, to};
    }
    if (Stat(path, st)) {
        if (S_ISDIR(st.st_mode)) return {TProblem::DestinationIsFolder, {}};
        if (!S_ISREG(st.st_mode)) return {TProblem::NotRegular, {}};
        if ((st.st_mode & S_IWUSR) == 0) return {TProblem::ReadOnly, {}};
    }
    const TDiagnosis way = FolderOnTheWay(path);
    if (way.Problem != TProblem::Unknown) return way;
    const std::string folder = FolderOf(path);
    if (code == kAccessDenied && ::access(folder.c_str(), W_OK | X_OK) != 0)
        return {TProblem::FolderUnwritable, folder};
    return {};
}

// Whether a failure on the source's path concerns the source as read: in
// place, the one path is both, and a file that can be read is the
// destination that failed.
bool IsSourceSide(const hanzen::library::EInOutError& error, const TConversionPaths& paths) {
    if (error.Role() != hanzen::library::TFileRole::Other) return error.Role() == hanzen::library::TFileRole::Source;
    if (paths.Source == kStandardStream) return error.Path() == kStandardStream;
    if (error.Path() != paths.Source) return false;
    if (paths.Destination != paths.Source) return true;
    struct stat st;
    return !Stat(paths.Source, st) || S_ISDIR(st.st_mode) || ::access(paths.Source.c_str(), R_OK) != 0;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The failure of a code in English, as the library's Japanese message says it.
std::string EnglishReason(int code) {
    switch (code) {
    case 2: return "file not found";
    case 3: return "invalid file name";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 100: return "read beyond the end of the file";
    case 101: return "disk full";
    case 106: return "input is not a number";
    default: break;
    }
    // Codes the file layer does not map are the system's own error numbers.
    if (code > 0 && code < 1000) return std::string("I/O error: ") + std::strerror(code);
    return "I/O error";
}

struct TWords {
    std::string Reason;  // replaces the code's reason when not empty
    std::string Remedy;
};

TWords English(const TDiagnosis& d, const std::string& shown) {
    switch (d.Problem) {
    case TProblem::Unknown: return {};
    case TProblem::NoSuchFile: return {"no such file", "check the name and the folder"};
    case TProblem::SourceIsFolder:
        return {"it is a folder, not a file", "name a file in it (several files convert with --output-dir)"};
    case TProblem::SourceUnreadable: return {"you may not read it", "check its permissions"};
    case TProblem::FolderMissing:
        return {"the folder " + Quoted(d.Place) + " does not exist", "create it or choose another destination"};
    case TProblem::NotAFolder: return {Quoted(d.Place) + " is a file, not a folder", ""};
    case TProblem::FolderUnwritable:
        return {"the folder " + Quoted(d.Place) + " is not writable", "choose another destination"};
    case TProblem::ReadOnly:
        return {"the file is read-only", "remove the read-only flag or choose another destination"};
    case TProblem::DestinationIsFolder:
        return {"it is a folder", "name a file (several files convert into a folder with --output-dir)"};
    case TProblem::NotRegular: return {"it is no regular file", "choose a file as the destination"};
    case TProblem::DanglingLink:
        return {"it is a symbolic link to " + Quoted(d.Place) + ", which does not exist",
                "remove the link or choose another destination"};
    case TProblem::RefusedLink:
        return {"it is a symbolic link to " + Quoted(d.Place) + ", which is not replaced through a link",
                "name the file itself or choose another destination"};
    case TProblem::DiskFull:
        // a stream has had what was converted before
        if (shown == "standard output") return {"", "free some space; the output is incomplete"};
        return {"", "free some space or choose another destination; " + shown + " keeps its content"};
    case TProblem::TooManyFiles:
        return {"", "close other programs' files or raise the limit (ulimit -n)"};
    }
    return {};
}

std::string Japanese(const TDiagnosis& d, bool stream) {
    switch (d.Problem) {
    case TProblem::Unknown: return "";
    case TProblem::NoSuchFile: return "ファイル名とフォルダを確かめてください";
    case TProblem::SourceIsFolder: return "フォルダです。変換するファイルを指定してください";
    case TProblem::SourceUnreadable: return "読み取りが許可されていません。アクセス権を確かめてください";
    case TProblem::FolderMissing:
        return "フォルダ " + Quoted(d.Place) + " がありません。作成するか、別の出力先を指定してください";
    case TProblem::NotAFolder: return Quoted(d.Place) + " はフォルダではなくファイルです";
    case TProblem::FolderUnwritable:
        return "フォルダ " + Quoted(d.Place) + " に書き込めません。別の出力先を指定してください";
    case TProblem::ReadOnly: return "読み取り専用のファイルです。読み取り専用属性を外すか、別の出力先を指定してください";
    case TProblem::DestinationIsFolder: return "フォルダです。出力先のファイル名を指定してください";
    case TProblem::NotRegular: return "通常のファイルではありません。出力先にはファイルを指定してください";
    case TProblem::DanglingLink:
        return "存在しない " + Quoted(d.Place) + " へのシンボリックリンクです。リンクを削除するか、別の出力先を指定してください";
    case TProblem::RefusedLink:
        return Quoted(d.Place) + " へのシンボリックリンクです。ファイルそのものか、別の出力先を指定してください";
    case TProblem::DiskFull:
        if (stream) return "空きを作ってください。出力は途中までです";
        return "空きを作るか、別の出力先を指定してください。出力先の内容は変わっていません";
    case TProblem::TooManyFiles: return "ほかのプログラムのファイルを閉じるか、上限 (ulimit -n) を上げてください";
    }
    return "";
}

}  // namespace

std::string FileErrorMessage(const hanzen::library::EInOutError& error, const TConversionPaths& paths,
                             TLanguage language) {
    const bool source = IsSourceSide(error, paths);
    const std::string& path = source ? paths.Source : paths.Destination;
    const bool stream = path == kStandardStream;
    const std::string shown = stream ? (source ? "standard input" : "standard output") : Quoted(path);
    TDiagnosis diagnosis;
    if (!stream)
        diagnosis = source ? DiagnoseSource(path, error.ErrorCode) : DiagnoseDestination(path, error.ErrorCode);
    else if (error.ErrorCode == kDiskFull || error.ErrorCode == kTooManyFiles)
        diagnosis.Problem = error.ErrorCode == kDiskFull ? TProblem::DiskFull : TProblem::TooManyFiles;
    const std::string code = "(code " + std::to_string(error.ErrorCode) + ")";

    if (language == TLanguage::Japanese) {
        std::string line = Cp932ToUtf8(error.Message()) + " " + code + ": " + shown;
        const std::string detail = Japanese(diagnosis, stream);
        if (!detail.empty()) line += ": " + detail;
        return line;
    }
    const TWords words = English(diagnosis, shown);
    std::string line = std::string(source ? "cannot read " : "cannot write ") + shown + ": " +
                       (words.Reason.empty() ? EnglishReason(error.ErrorCode) : words.Reason) + " " + code;
    if (!words.Remedy.empty()) line += "; " + words.Remedy;
    return line;
}

}  // namespace hanzen::cli
