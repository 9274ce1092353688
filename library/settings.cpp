#include "library/settings.h"

#include <algorithm>
#include <optional>

#include "library/profile_reader.h"
#include "library/settings_keys.h"

namespace hanzen::library {

namespace {

// The table never has fewer records, so a ColCount up to 255 needs no growth.
constexpr std::size_t kMinColSettings = 256;

// Reads section "Col k" into ColSettings[k]; every key missing or invalid
// stores 0, whatever an earlier load put there.
void LoadColSetting(const TProfile& profile, std::int32_t k) {
    const std::string section = ColumnSectionName(k);
    TColSetting& s = ColSettings[static_cast<std::size_t>(k)];
    for (const TColumnKey& key : kColumnKeys) s.*key.Setting = profile.ReadInteger(section, key.Name, 0);
}

}  // namespace

std::int32_t Separate = 0;
std::int32_t ColCount = 0;
std::vector<TColSetting> ColSettings(kMinColSettings);
bool Index = false;

void LoadSettings(const std::string& path) {
    // an entry that is no file or cannot be read counts as missing: nothing
    // changes
    const std::optional<TProfile> profile = TProfile::ReadFile(path);
    if (profile) LoadSettings(*profile);
}

void LoadSettings(const TProfile& profile) {
    Separate = profile.ReadInteger(kCommonSection, kSeparateKey, 1);
    ColCount = std::min(profile.ReadInteger(kCommonSection, kColCountKey, 0), kMaxColCount);
    Index = profile.ReadBool(kCommonSection, kIndexKey, false);
    // a negative count reads no section
    if (ColCount < 0) return;

    // positions above ColCount keep what earlier loads put there
    const std::size_t needed = static_cast<std::size_t>(ColCount) + 1;
    if (ColSettings.size() < needed) ColSettings.resize(needed);
    for (std::int32_t k = 0; k <= ColCount; ++k) LoadColSetting(profile, k);
}

void ResetSettings() {
    Separate = 0;
    ColCount = 0;
    Index = false;
    ColSettings.assign(kMinColSettings, TColSetting{});
}

}  // namespace hanzen::library
