// hanzen.Converter: text conversion with one set of options.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "python/bindings.h"
#include "python/converter_options.h"
#include "library/cp932_unicode.h"
#include "python/text_conversion.h"

namespace py = pybind11;

namespace hanzen::python {

namespace {

// How an item of convert_many is converted.
enum class TItemKind : unsigned char {
    Bytes,  // code page 932
    Text,   // str, through its UTF-8 form
    Cp932Text,  // str whose every character code page 932 has: as those bytes, back to str directly
    Missing,  // None or NaN (a pandas column's missing value): given back as it is
};

struct TItem {
    const char* Data = nullptr;
    std::size_t Size = 0;
    TItemKind Kind = TItemKind::Missing;
    // A str's UTF-8 form written into the batch's own buffer (at this
    // offset) rather than cached in the str.
    bool Encoded = false;
    std::size_t Offset = 0;
};

// Appends the UTF-8 form of a str that is not pure ASCII to out, without
// the UTF-8 copy that CPython would keep inside the str; false for a str
// with a lone surrogate, which has no UTF-8 form.
bool AppendUtf8(PyObject* o, hanzen::TOutBuffer& out) {
    const int kind = PyUnicode_KIND(o);
    const void* data = PyUnicode_DATA(o);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(o);
    char* p = out.Reserve(4 * static_cast<std::size_t>(length));  // at most 4 bytes a character
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF) return false;
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.CommitTo(p);
    return true;
}

// None, NaN, and pandas' NA (the missing value of its string columns).
bool IsMissing(PyObject* o) {
    if (o == Py_None || (PyFloat_Check(o) && std::isnan(PyFloat_AS_DOUBLE(o)))) return true;
    const char* type = Py_TYPE(o)->tp_name;
    return std::strcmp(type, "pandas._libs.missing.NAType") == 0 || std::strcmp(type, "NAType") == 0;
}

// Appends the code page 932 form of the characters [chars, chars + length)
// to p; nullptr when one is a character code page 932 lacks.
template <typename TChar>
char* EncodeCp932(const TChar* chars, Py_ssize_t length, const hanzen::library::TCp932Unicode& table, char* p) {
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = chars[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
            continue;
        }
        const std::uint16_t code = table.Encode(c);
        if (code == hanzen::library::TCp932Unicode::kNone) return nullptr;
        if (code >= 0x100) *p++ = static_cast<char>(code >> 8);
        *p++ = static_cast<char>(code & 0xFF);
    }
    return p;
}

// Appends the code page 932 form of a str that is not pure ASCII to out;
// false when it holds a character code page 932 lacks (which the UTF-8 way
// then copies as it is).
bool AppendCp932(PyObject* o, const hanzen::library::TCp932Unicode& table, hanzen::TOutBuffer& out) {
    const int kind = PyUnicode_KIND(o);
    const void* data = PyUnicode_DATA(o);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(o);
    char* p = out.Reserve(2 * static_cast<std::size_t>(length));
    // One loop per width of the str's characters, so that none asks the width per character.
    if (kind == PyUnicode_1BYTE_KIND)
        p = EncodeCp932(static_cast<const Py_UCS1*>(data), length, table, p);
    else if (kind == PyUnicode_2BYTE_KIND)
        p = EncodeCp932(static_cast<const Py_UCS2*>(data), length, table, p);
    else
        p = EncodeCp932(static_cast<const Py_UCS4*>(data), length, table, p);
    if (p == nullptr) return false;
    out.CommitTo(p);
    return true;
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The str of converted code page 932 text, read as the UTF-8 mode writes it
// (a byte that starts no character of the table, which converted text never
// holds, as U+FFFD). Every character of the table is in the Basic
// Multilingual Plane, so the str is at most two bytes a character.
PyObject* StrOfCp932(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    const auto* firstWide = p;
    while (firstWide < end && *firstWide < 0x80) ++firstWide;
    if (firstWide == end) {  // ASCII: its bytes are its characters
        PyObject* result = PyUnicode_New(static_cast<Py_ssize_t>(size), 0x7F);
        if (result != nullptr) std::memcpy(PyUnicode_DATA(result), data, size);
        return result;
    }
    const hanzen::library::TCp932Unicode& table = hanzen::library::TCp932Unicode::Get();
    thread_local std::vector<Py_UCS2> chars;
    if (chars.size() < size) chars.resize(size);  // at most one character a byte
    Py_UCS2* q = chars.data();
    for (; p < firstWide; ++p) *q++ = *p;
    Py_UCS2 widest = 0x7F;
    while (p < end) {
        Py_UCS2 u = *p;
        if (u >= 0x80) {
            std::uint16_t d = hanzen::library::TCp932Unicode::kNone;
            if (IsLead(*p) && p + 1 < end) {
                d = table.Decode(static_cast<std::uint16_t>(p[0] << 8 | p[1]));
                if (d != hanzen::library::TCp932Unicode::kNone) ++p;
            }
            if (d == hanzen::library::TCp932Unicode::kNone) d = table.Decode(*p);
            u = d == hanzen::library::TCp932Unicode::kNone ? 0xFFFD : d;
            if (u > widest) widest = u;
        }
        ++p;
        *q++ = u;
    }
    const auto length = static_cast<Py_ssize_t>(q - chars.data());
    PyObject* result = PyUnicode_New(length, widest);
    if (result == nullptr) return nullptr;
    if (widest >= 0x100) {
        std::memcpy(PyUnicode_DATA(result), chars.data(), static_cast<std::size_t>(length) * sizeof(Py_UCS2));
    } else {
        auto* out = static_cast<Py_UCS1*>(PyUnicode_DATA(result));
        for (Py_ssize_t i = 0; i < length; ++i) out[i] = static_cast<Py_UCS1>(chars[static_cast<std::size_t>(i)]);
    }
    return result;
}

// The bytes of o to convert; raises TypeError for anything but bytes or str.
// A str goes as code page 932 when that has every character it holds (as
// itself when ASCII, else encoded into the batch's buffer, the item then
// holding its offset there), else as UTF-8 (in the same buffer).
TItem ItemOf(PyObject* o, Py_ssize_t index, bool allowMissing, hanzen::TOutBuffer& utf8) {
    TItem item;
    if (PyBytes_Check(o)) {
        item.Kind = TItemKind::Bytes;
        item.Data = PyBytes_AS_STRING(o);
        item.Size = static_cast<std::size_t>(PyBytes_GET_SIZE(o));
    } else if (PyUnicode_Check(o)) {
        item.Kind = TItemKind::Text;
        if (PyUnicode_IS_ASCII(o)) {  // its characters are its code page 932 bytes
            item.Kind = TItemKind::Cp932Text;
            item.Data = static_cast<const char*>(PyUnicode_DATA(o));
            item.Size = static_cast<std::size_t>(PyUnicode_GET_LENGTH(o));
        } else if (item.Offset = utf8.Size(), item.Encoded = true;
                   AppendCp932(o, hanzen::library::TCp932Unicode::Get(), utf8)) {
            item.Kind = TItemKind::Cp932Text;
            item.Size = utf8.Size() - item.Offset;
        } else {
            if (!AppendUtf8(o, utf8)) {
                // Raises UnicodeEncodeError for the lone surrogate.
                Py_ssize_t size = 0;
                if (PyUnicode_AsUTF8AndSize(o, &size) == nullptr) throw py::error_already_set();
            }
            item.Size = utf8.Size() - item.Offset;
        }
    } else if (!(allowMissing && IsMissing(o))) {
        const std::string type = Py_TYPE(o)->tp_name;
        if (index < 0) throw py::type_error("convert takes bytes (code page 932) or str, not " + type);
        throw py::type_error("convert_many: item " + std::to_string(index) + " is " + type +
                             ", not bytes (code page 932) or str (None and NaN are given back as they are)");
    }
    return item;
}

void ConvertItem(TTextConverter& converter, const hanzen::TStepTable& tables, const TItem& item,
                 hanzen::TOutBuffer& out) {
    if (item.Kind == TItemKind::Bytes || item.Kind == TItemKind::Cp932Text)
        converter.ConvertCp932(tables, item.Data, item.Size, out);
    else if (item.Kind == TItemKind::Text)
        converter.ConvertUtf8(tables, item.Data, item.Size, out);
}

// The result for item o, converted to [data, data + size): o itself when
// nothing changed, which saves making a new object.
PyObject* ResultOf(PyObject* o, const TItem& item, const char* data, std::size_t size) {
    if (item.Kind == TItemKind::Missing || (size == item.Size && std::memcmp(data, item.Data, size) == 0)) {
        Py_INCREF(o);
        return o;
    }
    const auto n = static_cast<Py_ssize_t>(size);
    // The conversion keeps valid UTF-8 valid and copies invalid bytes, and a
    // str's UTF-8 form is always valid.
    PyObject* result = item.Kind == TItemKind::Bytes       ? PyBytes_FromStringAndSize(data, n)
                       : item.Kind == TItemKind::Cp932Text ? StrOfCp932(data, size)
                                                           : PyUnicode_DecodeUTF8(data, n, "strict");
    if (result == nullptr) throw py::error_already_set();
    return result;
}

// A block of items held (a reference each) while it is converted; a missing
// slot of an object array (never seen from numpy itself) reads as None.
class TBlockItems {
public:
    TBlockItems(PyObject* const* first, PyObject* const* last) : FItems(first, last) {
        for (PyObject*& o : FItems) {
            if (o == nullptr) o = Py_None;
            Py_INCREF(o);
        }
    }
    ~TBlockItems() {
        for (PyObject* o : FItems) Py_DECREF(o);
    }
    TBlockItems(const TBlockItems&) = delete;
    TBlockItems& operator=(const TBlockItems&) = delete;

    PyObject* operator[](Py_ssize_t i) const { return FItems[static_cast<std::size_t>(i)]; }

private:
    std::vector<PyObject*> FItems;
};

// The items of a one-dimensional, contiguous numpy array of objects (items
// itself, or what its to_numpy gives for a pandas Series of dtype object),
// read through the array interface; nullptr for anything else. keep then
// holds the array.
PyObject** ObjectArrayItems(py::handle items, py::object& keep, Py_ssize_t& count) {
    if (PyList_Check(items.ptr()) || PyTuple_Check(items.ptr())) return nullptr;
    py::object array = py::reinterpret_borrow<py::object>(items);
    if (!py::hasattr(array, "__array_interface__")) {
        if (!py::hasattr(items, "to_numpy") || !py::hasattr(items, "dtype") ||
            !py::str(items.attr("dtype")).equal(py::str("object")))
            return nullptr;
        array = items.attr("to_numpy")();
        if (!py::hasattr(array, "__array_interface__")) return nullptr;
    }
    const py::dict interface = array.attr("__array_interface__");
    const py::tuple shape = interface["shape"];
    if (!py::str(interface["typestr"]).equal(py::str("|O")) || shape.size() != 1) return nullptr;
    if (interface.contains("mask") && !interface["mask"].is_none()) return nullptr;
    const py::object strides = interface.contains("strides") ? interface["strides"] : py::object(py::none());
    if (!strides.is_none() && py::tuple(strides)[0].cast<Py_ssize_t>() != static_cast<Py_ssize_t>(sizeof(PyObject*)))
        return nullptr;
    count = shape[0].cast<Py_ssize_t>();
    keep = array;
    const py::tuple data = interface["data"];
    return reinterpret_cast<PyObject**>(data[0].cast<std::uintptr_t>());
}

class TConverter {
public:
    explicit TConverter(const hanzen::TOptions& options) : FOptions(options), FTables(Compile(options)) {}

    const hanzen::TOptions& Options() const { return FOptions; }

    py::object Convert(py::handle data) const {
        hanzen::TOutBuffer utf8;
        TItem item = ItemOf(data.ptr(), -1, false, utf8);
        if (item.Encoded) item.Data = utf8.Data() + item.Offset;
        hanzen::TOutBuffer out;
        {
            py::gil_scoped_release unlocked;
            TTextConverter converter;
            ConvertItem(converter, *FTables, item, out);
        }
        return py::reinterpret_steal<py::object>(ResultOf(data.ptr(), item, out.Data(), out.Size()));
    }

    py::list ConvertMany(py::handle items) const {
        // A list or tuple as it is; a one-dimensional numpy array of objects
        // (what a pandas Series of str holds) read in place; any other
        // Series or array through its tolist; any other iterable (a
        // generator) read into a list once.
        py::object keep;  // what holds the items while they are read
        Py_ssize_t count = 0;
        PyObject** objects = ObjectArrayItems(items, keep, count);
        if (objects == nullptr) {
            py::object source = py::reinterpret_borrow<py::object>(items);
            if (!PyList_Check(items.ptr()) && !PyTuple_Check(items.ptr()) && py::hasattr(items, "tolist"))
                source = items.attr("tolist")();
            keep = py::reinterpret_steal<py::object>(
                PySequence_Fast(source.ptr(), "convert_many takes an iterable of bytes or str"));
            if (!keep) throw py::error_already_set();
            count = PySequence_Fast_GET_SIZE(keep.ptr());
        }

        // The items go in blocks small enough that a block's texts, their
        // conversions and its bookkeeping stay in the processor's cache (and
        // the buffers, reused, are not fresh memory for every block): each
        // block is read under the GIL, converted without it, and its results
        // made under it again.
        constexpr Py_ssize_t kBlock = 2048;
        py::list results(count);
        std::vector<TItem> in;
        std::vector<std::size_t> ends;  // ends[i]: where item i's result ends in out
        hanzen::TOutBuffer utf8;
        hanzen::TOutBuffer out;
        TTextConverter converter;
        for (Py_ssize_t first = 0; first < count; first += kBlock) {
            const Py_ssize_t last = std::min(count, first + kBlock);
            if (PyList_Check(keep.ptr()) || PyTuple_Check(keep.ptr())) {
                // A list another thread changed while this one converted
                // without the GIL: its items may have moved.
                if (PySequence_Fast_GET_SIZE(keep.ptr()) != count)
                    throw std::runtime_error("convert_many: the list changed size during the call");
                objects = PySequence_Fast_ITEMS(keep.ptr());
            }
            in.clear();
            utf8.Clear();
            // The block's items are held, so that they outlive the conversion
            // (which reads their bytes) even if their container lets them go.
            TBlockItems held(objects + first, objects + last);
            for (Py_ssize_t i = first; i < last; ++i) in.push_back(ItemOf(held[i - first], i, true, utf8));
            for (TItem& item : in)
                if (item.Encoded) item.Data = utf8.Data() + item.Offset;
            ends.resize(in.size());
            out.Clear();
            {
                py::gil_scoped_release unlocked;
                for (std::size_t k = 0; k < in.size(); ++k) {
                    ConvertItem(converter, *FTables, in[k], out);
                    ends[k] = out.Size();
                }
            }
            std::size_t start = 0;
            for (Py_ssize_t i = first; i < last; ++i) {
                const auto k = static_cast<std::size_t>(i - first);
                PyObject* result = ResultOf(held[i - first], in[k], out.Data() + start, ends[k] - start);
                PyList_SET_ITEM(results.ptr(), i, result);
                start = ends[k];
            }
        }
        return results;
    }

private:
    hanzen::TOptions FOptions;
    TCompiled FTables;
};

std::string Repr(const TConverter& c) {
    std::string text = "hanzen.Converter(";
    bool first = true;
    for (const auto& [key, value] : KeywordsFromOptions(c.Options())) {
        text += (first ? "" : ", ") + std::string(py::str(key)) + "=" + std::string(py::repr(value));
        first = false;
    }
    return text + ")";
}

constexpr const char* kConverterDoc = R"doc(Converts text between half-width and full-width forms with one set of options.

The options have the names and values of ``hanzen text`` (``--to-hira``
is ``to_hira``); each takes a value name or a number 0..255 that goes to
the converter as it is:

    size     'none' | 'small' | 'big'          letter size (small kana, lower case)
    kana     'none' | 'half' | 'full' | 'hira' katakana width, or to hiragana
    to_hira  'all' | 'half' | 'full'           with kana='hira': which katakana
    hira     'none' | 'half' | 'full'          hiragana to katakana of that width
    space    'none' | 'half' | 'full'          the full-width space and " "
    alpha    'none' | 'half' | 'full'          letters, digits and symbols
    tab      None or 0..4096                   each TAB becomes that many spaces

A Converter holds no other state: one may be shared by any number of
threads, and conversion runs without the GIL.

Example:
    >>> import hanzen
    >>> c = hanzen.Converter(kana='full', alpha='half')
    >>> c.convert('ｶﾞｲﾄﾞ ＡＢ１')
    'ガイド AB1'
    >>> c.convert(b'\xb6\xde')          # code page 932 bytes
    b'\x83K'
)doc";

constexpr const char* kConvertDoc = R"doc(convert(data) -> bytes or str

Converts one text: bytes are code page 932 and give bytes; a str is
converted through its UTF-8 form and gives a str, each character that code
page 932 has converting as it does there, every other character kept.

Example:
    >>> hanzen.Converter(kana='half').convert('ガイド')
    'ｶﾞｲﾄﾞ'
)doc";

constexpr const char* kConvertManyDoc = R"doc(convert_many(items) -> list

Converts every item of a list, tuple, pandas Series or any iterable of
bytes and str in one call, as convert does each, and returns the results
as a list in the same order. None and NaN (pandas' missing values) are
given back as they are (pandas.NA too); an item that the conversion leaves unchanged is
given back as the same object.

Example:
    >>> import pandas as pd
    >>> s = pd.Series(['ﾃｽﾄ', None, 'ＡＢ'])
    >>> hanzen.Converter(kana='full', alpha='half').convert_many(s)
    ['テスト', None, 'AB']
)doc";

}  // namespace

void BindConverter(py::module_& m) {
    py::class_<TConverter>(m, "Converter", kConverterDoc)
        .def(py::init([](const py::kwargs& options) { return TConverter(OptionsFromKeywords(options)); }))
        .def("convert", &TConverter::Convert, py::arg("data"), kConvertDoc)
        .def("convert_many", &TConverter::ConvertMany, py::arg("items"), kConvertManyDoc)
        .def_property_readonly(
            "options", [](const TConverter& c) { return KeywordsFromOptions(c.Options()); },
            "The options that differ from the defaults, as keyword arguments: "
            "Converter(**c.options) converts as c does.")
        .def("__repr__", &Repr)
        .def("__eq__", [](const TConverter& a, const TConverter& b) { return a.Options() == b.Options(); })
        .def(py::pickle([](const TConverter& c) { return KeywordsFromOptions(c.Options()); },
                        [](const py::dict& options) {
                            return TConverter(OptionsFromKeywords(py::reinterpret_borrow<py::kwargs>(options)));
                        }));
}

}  // namespace hanzen::python
