/*
 * Chooses the message language from locale variables: MessageLanguage reads them from the
 * environment, and LanguageOfLocale decides from its arguments alone.
 */
#include "cli/message_language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace hanzen::cli {

TLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* locale = nullptr;
    for (const char* value : {lcAll, lcMessages, lang})
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    if (locale == nullptr || std::strncmp(locale, "ja", 2) != 0) return TLanguage::English;
    // Two characters have matched, so index 2 is at worst the terminating zero. Testing it keeps
    // out longer language codes that merely begin with ja.
    const char after = locale[2];
    return after == '\0' || after == '_' || after == '.' || after == '@' ? TLanguage::Japanese
                                                                          : TLanguage::English;
}

TLanguage MessageLanguage() {
    return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace hanzen::cli
