/*
 * Translates between Python keyword arguments and the option struct, in both directions, by
 * walking the tool's table of option specs. The tab option is handled apart from that table each
 * way. Going in, a value is reduced to the text a command line would carry and given to the tool's
 * own parsers, whose error texts are reworded and thrown as Python exceptions. Going out, numeric
 * fields are compared with a default-constructed struct and left out where equal.
 */
#include "python/converter_options.h"

#include <algorithm>

#include "cli/cp932_text.h"
#include "cli/option_values.h"

namespace py = pybind11;

namespace hanzen::python {

namespace {

using hanzen::cli::kOptionSpecs;
using hanzen::cli::TOptionSpec;

constexpr const char* kTab = "tab";

std::string AcceptedNames() {
    std::string names;
    // Each name brings its own trailing separator, so kTab can close the list without a special
    // case.
    for (const TOptionSpec& spec : kOptionSpecs) names += PythonName(spec.Flag) + ", ";
    return names + kTab;
}

const TOptionSpec* FindSpec(const std::string& name) {
    for (const TOptionSpec& spec : kOptionSpecs)
        if (PythonName(spec.Flag) == name) return &spec;
    return nullptr;
}

// A value as the tool's parser takes it: an int as its decimal digits.
std::string ValueText(const std::string& name, py::handle value, const char* accepted) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    // Python's bool is a subclass of int, so without the second test True would pass as the number
    // 1.
    if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
        const long long n = value.cast<long long>();
        // Negative or huge numbers are refused by the parser; keep them visible.
        return std::to_string(n);
    }
    throw py::type_error(name + " takes " + accepted + ", not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

// The tool's message about --flag, about the keyword instead.
std::string Renamed(std::string message, const char* flag) {
    const std::string option = std::string("--") + flag;
    // Only the first mention is replaced, and a message that doesn't contain the flag comes back
    // unchanged.
    if (const std::size_t at = message.find(option); at != std::string::npos)
        message.replace(at, option.size(), PythonName(flag));
    return message;
}

}  // namespace

std::string PythonName(const char* flag) {
    std::string name = flag;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

hanzen::TOptions OptionsFromKeywords(const py::kwargs& keywords) {
    hanzen::TOptions options;
    for (const auto& [key, value] : keywords) {
        const std::string name = py::str(key);
        std::string error;
        // None is accepted for tab alone; for an option of the table it reaches ValueText, which
        // raises TypeError.
        if (name == kTab) {
            if (value.is_none()) continue;  // no expansion, the default
            const std::string text = ValueText(name, value, "a number of spaces or None");
            if (!hanzen::cli::ParseTabValue(text, options, error)) throw py::value_error(Renamed(error, kTab));
            continue;
        }
        const TOptionSpec* spec = FindSpec(name);
        if (spec == nullptr)
            throw py::type_error("unknown option '" + name + "' (expected " + AcceptedNames() + ")");
        const std::string text = ValueText(name, value, "a value name or a number 0..255");
        // The parser writes into the local struct, so a throw here discards the options already
        // applied and the caller never gets a partly filled set.
        if (!hanzen::cli::ApplyOptionValue(*spec, text, options, error))
            throw py::value_error(Renamed(error, spec->Flag));
    }
    return options;
}

py::dict KeywordsFromOptions(const hanzen::TOptions& options) {
    py::dict keywords;
    const hanzen::TOptions defaults;
    for (const TOptionSpec& spec : kOptionSpecs) {
        const std::string name = PythonName(spec.Flag);
        // Text options are held as code page 932 bytes and need converting before Python can take
        // them as str; an empty one counts as not given.
        if (spec.Kind == hanzen::library::TKeyKind::Text) {
            const std::string& chars = options.*spec.TextField;
            if (!chars.empty()) keywords[name.c_str()] = hanzen::cli::Cp932ToUtf8(chars);
            continue;
        }
        // a class option left to Mark is the default; given, it is 0..255
        const int value = spec.Kind == hanzen::library::TKeyKind::ByMark ? int(options.*spec.ByMarkField)
                                                                        : int(options.*spec.Field);
        const int byDefault = spec.Kind == hanzen::library::TKeyKind::ByMark ? int(defaults.*spec.ByMarkField)
                                                                            : int(defaults.*spec.Field);
        if (value == byDefault) continue;
        int names = 0;
        while (spec.Names[names] != nullptr) ++names;
        // The value is an index into Names, which ends at a nullptr. With four names, 3 gives the
        // last name, while 4 goes out as the number 4, a form ValueText takes back.
        if (value < names)
            keywords[name.c_str()] = spec.Names[value];
        else
            keywords[name.c_str()] = static_cast<int>(value);
    }
    // Tab decides whether the key appears, not SpLen, so a stored width of 0 is still reported as
    // tab=0.
    if (options.Tab != hanzen::tbNone) keywords[kTab] = options.SpLen;
    return keywords;
}

}  // namespace hanzen::python
