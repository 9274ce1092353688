// The presets: named column settings for the common exchange jobs.
//
// A preset sets all keys of every column; --separator, --all and --col
// then change what they name on top of it.
#pragma once

#include <cstdint>
#include <string>

#include "library/settings.h"

namespace hanzen::cli {

struct TPreset {
    const char* Name;
    const char* Summary;     // what it does, one sentence
    hanzen::library::TColSetting Setting;  // what every column gets
    const char* Example;     // a comma-separated sample line, UTF-8
};

extern const TPreset kPresets[3];

// The preset of that name (ASCII case ignored); nullptr when there is none.
const TPreset* FindPreset(const std::string& name);

// The preset names joined by ", ".
std::string PresetNames();

}  // namespace hanzen::cli
