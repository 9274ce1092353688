// What hanzen convert says when a file operation of a conversion fails: the
// failure in the user's language (English, or the library's own Japanese
// message under a "ja" locale), its code, the path as the user typed it
// (never the temporary file beside the destination), what exactly is wrong
// where the file system shows it, and the remedy where there is an obvious
// one:
//
//     cannot write 'ro/out.csv': the folder 'ro' is not writable (code 5); choose another destination
//     ﾌｧｲﾙへのｱｸｾｽが拒否されました (code 5): 'ro/out.csv': フォルダ 'ro' に書き込めません。別の出力先を指定してください
#pragma once

#include <string>

#include "cli/message_language.h"
#include "library/errors.h"

namespace hanzen::cli {

// The paths of one conversion as the user gave them; "-" is standard input
// as the source and standard output as the destination.
struct TConversionPaths {
    std::string Source;
    std::string Destination;
};

// The message, UTF-8, one line without the program's name.
std::string FileErrorMessage(const hanzen::library::EInOutError& error, const TConversionPaths& paths,
                             TLanguage language);

}  // namespace hanzen::cli
