// What the library will do with a set of settings, in words: the separator,
// ColCount and each column's options, with where each value came from and
// how values that are missing, no integer or outside the enumerations act.
#pragma once

#include <string>

#include "cli/settings_model.h"

namespace hanzen::cli {

// The explanation, UTF-8, lines ended by LF.
std::string ExplainSettings(const TSettings& settings);

// Remarks on a settings file's text that the reads alone do not show:
// sections the library never reads (a misspelt name, a column past
// ColCount), unknown and repeated keys, key lines outside any section or
// without '=', values that are no integer (a ';' comment after a value
// among them) and so take their key's default. One remark a line, each with its line number; empty when there
// is nothing to say. colCount is what the library took from the file.
std::string ReviewSettingsText(const std::string& bytes, std::int32_t colCount);

}  // namespace hanzen::cli
