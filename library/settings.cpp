#include "library/settings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <optional>

#include "library/profile_reader.h"

namespace hanzen::library {

namespace {

// The table never has fewer records, so a ColCount up to 255 needs no growth.
constexpr std::size_t kMinColSettings = 256;
// A larger ColCount is taken as this one, which bounds the table's growth.
constexpr std::int32_t kMaxColCount = 65535;

constexpr const char* kCommon = "Common";

// An entry at path that is not a folder.
bool FileExists(const std::string& path) {
    // c_str would name a shorter path than one holding a NUL byte
    if (path.empty() || path.find('\0') != std::string::npos) return false;
#ifdef _WIN32
    // Not msvcrt's stat: it takes a last byte 0x5C for a trailing separator
    // and finds nothing, even when that byte is the trail byte of a code page
    // 932 character (表, ソ). The ANSI function reads the name as characters.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
#endif
}

// Reads section "Col k" into ColSettings[k]; every key missing or invalid
// stores 0, whatever an earlier load put there.
void LoadColSetting(const TProfile& profile, std::int32_t k) {
    const std::string section = "Col " + std::to_string(k);
    TColSetting& s = ColSettings[static_cast<std::size_t>(k)];
    s.Convert = profile.ReadInteger(section, "Convert", 0);
    s.Kana = profile.ReadInteger(section, "Kana", 0);
    s.ToHira = profile.ReadInteger(section, "ToHira", 0);
    s.Hiragana = profile.ReadInteger(section, "Hiragana", 0);
    s.Space = profile.ReadInteger(section, "Space", 0);
    s.Alphabet = profile.ReadInteger(section, "Alphabet", 0);
}

}  // namespace

std::int32_t Separate = 0;
std::int32_t ColCount = 0;
std::vector<TColSetting> ColSettings(kMinColSettings);
bool Index = false;

void LoadSettings(const std::string& path) {
    if (!FileExists(path)) return;
    // an entry that cannot be read counts as missing: nothing changes
    const std::optional<TProfile> profile = TProfile::ReadFile(path);
    if (!profile) return;

    Separate = profile->ReadInteger(kCommon, "Separate", 1);
    ColCount = std::min(profile->ReadInteger(kCommon, "ColCount", 0), kMaxColCount);
    Index = profile->ReadBool(kCommon, "Index", false);
    // a negative count reads no section
    if (ColCount < 0) return;

    // positions above ColCount keep what earlier loads put there
    const std::size_t needed = static_cast<std::size_t>(ColCount) + 1;
    if (ColSettings.size() < needed) ColSettings.resize(needed);
    for (std::int32_t k = 0; k <= ColCount; ++k) LoadColSetting(*profile, k);
}

void ResetSettings() {
    Separate = 0;
    ColCount = 0;
    Index = false;
    ColSettings.assign(kMinColSettings, TColSetting{});
}

}  // namespace hanzen::library
