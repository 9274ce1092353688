// The language of the tool's error messages: Japanese under a "ja" locale,
// English otherwise.
#pragma once

namespace hanzen::cli {

enum class TLanguage { English, Japanese };

// The locale that setlocale(LC_MESSAGES, "") would take: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty. Its language is
// Japanese when it is "ja" or starts with "ja_", "ja." or "ja@", whether or
// not that locale is installed. Null pointers stand for unset variables.
TLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The same, from this process's environment.
TLanguage MessageLanguage();

}  // namespace hanzen::cli
