// The converter options as Python spells them: the names and values of
// `hanzen text` (kana='full', alpha=1, tab=4), with '_' for the tool's '-'
// (to_hira for --to-hira).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "hanzen/options.h"

namespace hanzen::python {

// The options given as keyword arguments; every option not named keeps its
// default. An unknown name raises TypeError, a bad value ValueError naming the
// option and the values it takes.
hanzen::TOptions OptionsFromKeywords(const pybind11::kwargs& keywords);

// The options as keyword arguments that give them back: only those that
// differ from the default, each by its value name where it has one.
pybind11::dict KeywordsFromOptions(const hanzen::TOptions& options);

// The Python name of an option of the tool ("to-hira" -> "to_hira").
std::string PythonName(const char* flag);

}  // namespace hanzen::python
