// The converter options as the tool spells them: --kana=full and the like,
// one per key of the settings vocabulary (library/settings_keys.h).
// Every option also takes a number 0..255, handed to the option byte as it is,
// so values outside the enumerations (as settings files can hold) can be tried.
#pragma once

#include <cstdint>
#include <string>

#include "hanzen/options.h"
#include "library/settings_keys.h"

namespace hanzen::cli {

using TOptionSpec = hanzen::library::TColumnKey;

// The enumerated options, in the order the settings keys are read.
inline constexpr const auto& kOptionSpecs = hanzen::library::kColumnKeys;

// Sets the option of spec in options from an option's value: a value name or
// a number 0..255 (handed to the option as it is), or for a text key UTF-8
// text (ParseTextValue); false (with a message) when it is neither.
bool ApplyOptionValue(const TOptionSpec& spec, const std::string& text, hanzen::TOptions& options, std::string& error);

// A text key's value from the command line: UTF-8 text that code page 932 can
// write, one line of at most kMaxValueLength bytes as a settings file's value;
// chars gets it in code page 932. false (with a message) otherwise.
bool ParseTextValue(const TOptionSpec& spec, const std::string& text, std::string& chars, std::string& error);

// Finds the option spec for a flag name ("size") or settings key ("Convert"),
// without regard to ASCII case; nullptr when there is none.
const TOptionSpec* FindOptionSpec(const std::string& name);

// The position of a spec in kOptionSpecs, which is also its TColumnKeyId.
inline int OptionIndex(const TOptionSpec& spec) { return static_cast<int>(&spec - kOptionSpecs); }

// Parses a settings value given on the command line: a value name, or an
// integer as a settings file writes it (decimal, $1F or 0x1F; any 32-bit
// value, stored as it is like a file's). false (with a message) otherwise.
bool ParseSettingValue(const TOptionSpec& spec, const std::string& text, std::int32_t& value, std::string& error);

// The value names of a spec joined by '|': "none|half|full"; "TEXT" for a
// text key.
std::string ValueNames(const TOptionSpec& spec);

// The TAB expansion of hanzen text, --tab=N: each TAB becomes N spaces
// (Tab tbSpace, SpLen N), N from 0 to kMaxTab. false (with a message) when
// text is no such number.
constexpr int kMaxTab = 4096;
bool ParseTabValue(const std::string& text, hanzen::TOptions& options, std::string& error);

}  // namespace hanzen::cli
