// hanzen.settings' native part: a settings file read as the library reads
// it, into a dict, and a dict made into the settings file that
// `hanzen settings --write` writes for the same settings.
//
// The dict: {'separator': 'comma' | 'tab', 'all': {KEY: VALUE}, 'cols':
// {N: {KEY: VALUE}}}, with 'all' the settings of every column without its
// own ([Col 0]) and 'cols' those of columns 1..ColCount ([Col N]). KEY is an
// option name of hanzen.Converter (kana, to_hira, ...); VALUE the option's
// value name where the number has one, else the number as stored. Keys at 0
// are left out.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "cli/cp932_text.h"
#include "cli/option_values.h"
#include "cli/presets.h"
#include "cli/settings_model.h"
#include "python/bindings.h"
#include "python/converter_options.h"

namespace py = pybind11;

namespace hanzen::python {

namespace {

using hanzen::cli::kOptionSpecs;
using hanzen::cli::TColumnSettings;
using hanzen::cli::TInlineSettings;
using hanzen::cli::TOptionSpec;
using hanzen::cli::TSettings;

py::dict ColumnDict(const TColumnSettings& column) {
    py::dict keys;
    for (const TOptionSpec& spec : kOptionSpecs) {
        const hanzen::cli::TSettingValue& v = column.Keys[hanzen::cli::OptionIndex(spec)];
        if (spec.Kind == hanzen::library::TKeyKind::Text) {
            if (!v.Chars.empty()) keys[PythonName(spec.Flag).c_str()] = hanzen::cli::Cp932ToUtf8(v.Chars);
            continue;
        }
        const std::int32_t value = v.Value;
        // a class key counts when given, 0 included
        const bool given = v.Source != hanzen::cli::TValueSource::Default && v.Source != hanzen::cli::TValueSource::NotInteger;
        if (spec.Kind == hanzen::library::TKeyKind::ByMark ? !given : value == 0) continue;
        int names = 0;
        while (spec.Names[names] != nullptr) ++names;
        const std::string name = PythonName(spec.Flag);
        if (value > 0 && value < names)
            keys[name.c_str()] = spec.Names[value];
        else
            keys[name.c_str()] = value;
    }
    return keys;
}

// The settings file at path as a dict; None where the library would load
// nothing (no file there, a folder, unreadable).
py::object Read(const std::string& path) {
    const std::optional<TSettings> settings = TSettings::ReadFile(path);
    if (!settings) return py::none();
    py::dict result;
    result["separator"] = settings->Separate.Value != 0 ? "comma" : "tab";
    result["all"] = ColumnDict(settings->Columns[0]);
    py::dict cols;
    for (std::size_t n = 1; n < settings->Columns.size(); ++n)
        cols[py::int_(n)] = ColumnDict(settings->Columns[n]);
    result["cols"] = cols;
    return result;
}

[[noreturn]] void Refuse(const std::string& message) { throw py::value_error(message); }

std::vector<hanzen::cli::TAssignment> Assignments(py::handle keys, const std::string& where) {
    if (!py::isinstance<py::dict>(keys)) Refuse(where + " takes a dict of options, such as {'kana': 'full'}");
    std::vector<hanzen::cli::TAssignment> out;
    for (const auto& [key, value] : py::reinterpret_borrow<py::dict>(keys)) {
        if (!py::isinstance<py::str>(key)) Refuse(where + ": option names are str, not " + std::string(py::repr(key)));
        std::string name = key.cast<std::string>();
        std::replace(name.begin(), name.end(), '_', '-');
        const TOptionSpec* spec = hanzen::cli::FindOptionSpec(name);
        if (spec == nullptr) {
            std::string accepted;
            for (const TOptionSpec& s : kOptionSpecs) accepted += (accepted.empty() ? "" : ", ") + PythonName(s.Flag);
            Refuse(where + ": unknown option '" + key.cast<std::string>() + "' (expected " + accepted + ")");
        }
        std::string text;
        if (py::isinstance<py::str>(value))
            text = value.cast<std::string>();
        else if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value))
            text = std::to_string(value.cast<long long>());
        else
            Refuse(where + ": " + PythonName(spec->Flag) + " takes a value name or a number, not " +
                   std::string(py::repr(value)));
        hanzen::cli::TAssignment a{hanzen::cli::OptionIndex(*spec), 0, {}};
        std::string error;
        if (spec->Kind == hanzen::library::TKeyKind::Text ? !hanzen::cli::ParseTextValue(*spec, text, a.Chars, error)
                                                          : !hanzen::cli::ParseSettingValue(*spec, text, a.Value, error))
            Refuse(where + ": " + error);
        out.push_back(a);
    }
    return out;
}

// The settings a dict gives, as the command-line options of the same meaning.
TInlineSettings InlineOf(const py::dict& spec) {
    TInlineSettings in;
    for (const auto& [key, value] : spec) {
        const std::string name = py::str(key);
        if (value.is_none()) continue;
        if (name == "separator") {
            std::int32_t separate = 0;
            std::string error;
            if (!py::isinstance<py::str>(value) || !hanzen::cli::ParseSeparator(value.cast<std::string>(), separate, error))
                Refuse("separator takes 'comma' or 'tab', not " + std::string(py::repr(value)));
            in.Separate = separate;
        } else if (name == "preset") {
            in.Preset = py::isinstance<py::str>(value) ? hanzen::cli::FindPreset(value.cast<std::string>()) : nullptr;
            if (in.Preset == nullptr)
                Refuse("unknown preset " + std::string(py::repr(value)) + " (expected " + hanzen::cli::PresetNames() + ")");
        } else if (name == "all") {
            in.All = Assignments(value, "all");
        } else if (name == "cols") {
            if (!py::isinstance<py::dict>(value)) Refuse("cols takes a dict {column: options}, such as {3: {'kana': 'full'}}");
            for (const auto& [column, keys] : py::reinterpret_borrow<py::dict>(value)) {
                const long long n = py::isinstance<py::int_>(column) && !py::isinstance<py::bool_>(column)
                                        ? column.cast<long long>()
                                        : 0;
                if (n < 1 || n > hanzen::cli::kMaxColumn)
                    Refuse("cols: " + std::string(py::repr(column)) + " is no column (columns count from 1 to " +
                           std::to_string(hanzen::cli::kMaxColumn) + "; 'all' sets every other column)");
                const auto assignments = Assignments(keys, "cols[" + std::to_string(n) + "]");
                auto& target = in.Columns[static_cast<std::int32_t>(n)];
                target.insert(target.end(), assignments.begin(), assignments.end());
            }
        } else {
            Refuse("unknown settings entry '" + name + "' (expected separator, all, cols or preset)");
        }
    }
    return in;
}

// The settings file for the dict, on top of the file at base when given
// (None when base names no file the library would load).
py::object Ini(const py::dict& spec, const std::optional<std::string>& base) {
    const TInlineSettings in = InlineOf(spec);
    std::optional<TSettings> settings;
    if (base) {
        if (in.Preset != nullptr)
            Refuse("preset and a settings file to start from do not combine: a preset gives every column its settings");
        settings = TSettings::ReadFile(*base);
        if (!settings) return py::none();
    } else {
        settings = in.Any() ? TSettings::EmptyFile() : TSettings::LibraryDefaults();
    }
    settings->Apply(in);
    return py::bytes(settings->ToIni());
}

}  // namespace

void BindSettings(py::module_& m) {
    m.def("settings_read", &Read, py::arg("path"), "The settings file as a dict, or None when there is none.");
    m.def("settings_ini", &Ini, py::arg("spec"), py::arg("base") = py::none(),
          "The bytes of the settings file for a settings dict, or None when base names no settings file.");
}

}  // namespace hanzen::python
