/*
 * Makes an output folder with its missing parents and reports the outcome in TOutputFolder. A path
 * that already exists is settled by one stat; otherwise PrepareOutputFolder walks it from the
 * left, creating each missing prefix and stopping at the first that fails. Folders made before a
 * failure stay.
 */
#include "cli/output_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace hanzen::cli {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

TOutputFolder PrepareOutputFolder(const std::string& dir) {
    TOutputFolder result;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        result.Ready = S_ISDIR(st.st_mode);
        if (!result.Ready) result.Problem = Quoted(dir) + " exists and is no folder";
        return result;
    }
    // Each prefix that ends before a '/' in turn, then the whole path; the
    // ones that exist are passed over.
    for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        const std::string part = dir.substr(0, end);
        // A prefix ending in '/' comes from a doubled or trailing slash and names a folder already
        // dealt with: 'a//b' gives 'a', 'a/', 'a//b'.
        if (!part.empty() && part.back() != '/' && !IsFolder(part)) {
            // EEXIST with a folder in place means that something else made it after IsFolder
            // looked, which serves as well.
            if (::mkdir(part.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(part))) {
                // Saved first, since building the strings below may change errno.
                const int error = errno;
                result.Problem = "cannot create the folder " + Quoted(dir);
                if (part != dir) result.Problem += ": creating " + Quoted(part);
                result.Problem += std::string(" failed: ") + std::strerror(error);
                if (error == EACCES || error == EROFS)
                    result.Problem += " (choose a folder you may write to)";
                else if (error == EEXIST || error == ENOTDIR)
                    result.Problem = "cannot create the folder " + Quoted(dir) + ": " + Quoted(part) +
                                     " exists and is no folder";
                return result;
            }
            result.Created = true;
        }
        if (end == std::string::npos) break;
    }
    result.Ready = true;
    return result;
}

}  // namespace hanzen::cli
