#include "library/settings.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "library/profile_reader.h"
#include "library/record_format.h"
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
    for (const TColumnKey& key : kColumnKeys) {
        if (key.Kind == TKeyKind::Text) {
            s.*key.TextSetting = profile.ReadString(section, key.Name, "");
        } else {
            // a missing key reads as the empty text, which is no integer either
            SetInteger(s, key, ParseProfileInteger(profile.ReadString(section, key.Name, "")));
        }
    }
}

}  // namespace

std::int32_t Separate = 0;
std::int32_t ColCount = 0;
namespace {
// Relaxed: a change made on one thread is published to the converting threads
// by whatever starts them (a thread start, a lock), as every other setting is.
std::atomic<std::uint64_t> Generation{0};
}  // namespace

std::uint64_t SettingsGeneration() { return Generation.load(std::memory_order_relaxed); }
void TColSettingTable::Changed() { Generation.fetch_add(1, std::memory_order_relaxed); }

TColSettingTable ColSettings(kMinColSettings);
bool Index = false;
std::int32_t Quote = 0;
std::int32_t Encoding = 0;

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
    Quote = profile.ReadInteger(kCommonSection, kQuoteKey, 0);
    Encoding = profile.ReadInteger(kCommonSection, kEncodingKey, 0);
    // a negative count reads no section
    if (ColCount < 0) return;

    // positions above ColCount keep what earlier loads put there
    const std::size_t needed = static_cast<std::size_t>(ColCount) + 1;
    if (ColSettings.size() < needed) ColSettings.resize(needed);
    for (std::int32_t k = 0; k <= ColCount; ++k) LoadColSetting(profile, k);
}

TRecordFormat SettingsFormat() {
    TRecordFormat format;
    format.Quoted = Quote != 0;
    format.Encoding = Encoding == kUtf8CodePage ? TEncoding::Utf8 : TEncoding::Cp932;
    return format;
}

void ResetSettings() {
    Separate = 0;
    ColCount = 0;
    Index = false;
    Quote = 0;
    Encoding = 0;
    ColSettings.assign(kMinColSettings, TColSetting{});
}

}  // namespace hanzen::library
