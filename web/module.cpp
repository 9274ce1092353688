// The WebAssembly module behind web/hanzen.js: the library's settings reader,
// record walk and settings words, called from JavaScript with bytes in the
// module's memory. Nothing here touches a file: the page reads the files and
// hands their bytes over.
//
// Settings are the library-wide ones (library/settings.h), so one module
// instance converts one stream at a time; the page runs each whole-file
// conversion in a worker with a module of its own.
//
// Results that are not bytes to convert come back as JSON text (UTF-8); the
// bytes of a settings file inside them (code page 932) are decoded first.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/convert_args.h"
#include "cli/presets.h"
#include "cli/settings_explain.h"
#include "cli/settings_model.h"
#include "cli/settings_words.h"
#include "cli/source_notices.h"
#include "hanzen/out_buffer.h"
#include "library/cp932_unicode.h"
#include "library/line_converter.h"
#include "library/line_splitter.h"
#include "library/profile_reader.h"
#include "library/record.h"
#include "library/record_format.h"
#include "library/settings.h"
#include "library/settings_keys.h"
#include "library/source_reader.h"
#include "web/json_writer.h"

namespace {

using hanzen::library::kColumnKeyCount;
using hanzen::library::kColumnKeys;
using hanzen::library::TKeyKind;

// The page's word for an integer key the column does not give (an opt-in
// class key left to Alphabet / Mark).
constexpr std::int32_t kMissing = INT32_MIN;

using hanzen::cli::TSettings;
using hanzen::cli::TSettingValue;
using hanzen::cli::TValueSource;
using hanzen::web::TJsonWriter;

// The last result handed to JavaScript: valid until the next call.
std::string gResult;

const char* Result(std::string text) {
    gResult = std::move(text);
    return gResult.c_str();
}

std::string_view Bytes(const char* data, int size) { return {data, static_cast<std::size_t>(size > 0 ? size : 0)}; }

// The settings as a fresh process has them, then the file's when there is one:
// what `hanzen convert --settings FILE` converts with.
void InstallSettings(const char* data, int size, bool present) {
    hanzen::library::ResetSettings();
    if (present) hanzen::library::LoadSettings(hanzen::library::TProfile(Bytes(data, size)));
}

// Reads the bytes [data, data + size) through the source reader, which ends
// the input at its first 0x1A as the driver's does, handing each piece to
// take; returns false when a 0x1A ended the input.
template <class TTake>
bool ReadSource(const char* data, std::size_t size, TTake take) {
    hanzen::library::TSourceReader source([&data, &size](char* to, std::size_t room) {
        const std::size_t n = std::min(room, size);
        std::memcpy(to, data, n);
        data += n;
        size -= n;
        return n;
    });
    const std::size_t given = size;
    std::size_t total = 0;
    static char buffer[std::size_t{1} << 16];
    while (const std::size_t got = source.Read(buffer, sizeof buffer)) {
        take(buffer, got);
        total += got;
    }
    return total == given;
}

// The format of a run: what the installed settings ask for (Quote and
// Encoding), quoted and encoding over it when not -1, and the run options as
// `hanzen convert --lf --eol --header` gives them (eol -1: as --lf implies).
hanzen::library::TRecordFormat RunFormat(int quoted, int encoding, int lf, int eol, int header) {
    using hanzen::library::TEncoding;
    using hanzen::library::TLineEnd;
    hanzen::library::TRecordFormat settings = hanzen::library::SettingsFormat();
    if (quoted >= 0) settings.Quoted = quoted != 0;
    if (encoding >= 0) settings.Encoding = encoding != 0 ? TEncoding::Utf8 : TEncoding::Cp932;
    hanzen::cli::TFormatArgs run;
    run.Lf = lf > 0;
    if (eol >= 0) run.Eol = eol != 0 ? TLineEnd::Lf : TLineEnd::CrLf;
    run.Header = header > 0;
    return run.Resolve(settings);
}

// One conversion stream: the source's bytes in, the records out.
struct TStream {
    explicit TStream(const hanzen::library::TRecordFormat& format) : Lines(format) {}

    hanzen::library::TLineConverter Lines;
    hanzen::TOutBuffer Out;
    bool Ended = false;  // a 0x1A came: nothing after it belongs to the input

    void Feed(const char* data, std::size_t size) {
        if (Ended) return;
        Ended = !ReadSource(data, size, [this](const char* piece, std::size_t n) { Lines.Feed(piece, n, Out); });
    }
};

// Settings text in UTF-8 and back, through the library's code page 932 table
// (the module has no iconv): a byte that is no character shows as '?'.
std::string Cp932ToUtf8(std::string_view bytes) {
    const auto& table = hanzen::library::TCp932Unicode::Get();
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::uint16_t u = table.Decode(b);
        if (u == table.kNone && i + 1 < bytes.size()) {
            u = table.Decode(static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(bytes[i + 1])));
            if (u != table.kNone) ++i;
        }
        if (u == table.kNone) u = '?';
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// false when the text is no UTF-8 or holds a character code page 932 lacks.
bool Utf8ToCp932(std::string_view text, std::string& out) {
    const auto& table = hanzen::library::TCp932Unicode::Get();
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t u = length == 1 ? b : length == 2 ? b & 0x1F : b & 0x0F;
        for (int k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            u = u << 6 | (c & 0x3F);
        }
        if ((length == 3 && u < 0x800) || (u >= 0xD800 && u < 0xE000)) return false;
        const std::uint16_t code = table.Encode(u);
        if (code == table.kNone) return false;
        if (code > 0xFF) out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// A text key's value as `hanzen settings` takes it from an option: code
// page 932, one line, at most the length a settings file's value may have.
bool TextValue(const hanzen::library::TColumnKey& key, std::string_view text, std::string& chars, std::string& error) {
    if (!Utf8ToCp932(text, chars)) {
        error = "'" + std::string(text) + "' for " + key.Name + " has characters code page 932 lacks";
        return false;
    }
    if (chars.find_first_of("\r\n") != std::string::npos || chars.size() > hanzen::library::kMaxValueLength) {
        error = std::string(key.Name) + " takes one line of at most " +
                std::to_string(hanzen::library::kMaxValueLength) + " bytes in code page 932";
        return false;
    }
    return true;
}

const char* SourceName(TValueSource source) {
    switch (source) {
        case TValueSource::Default: return "default";
        case TValueSource::File: return "file";
        case TValueSource::NotInteger: return "not-integer";
        case TValueSource::Preset: return "preset";
        case TValueSource::Inline: return "inline";
    }
    return "default";
}

void WriteValue(TJsonWriter& json, const TSettingValue& v) {
    json.BeginObject();
    json.Key("value").Int(v.Value);
    json.Key("source").String(SourceName(v.Source));
    json.Key("text").String(Cp932ToUtf8(v.Text));
    json.Key("chars").String(Cp932ToUtf8(v.Chars));
    json.EndObject();
}

// A record's fields before and after, as the record stream cuts and converts
// them: each field's converted bytes run from just after the previous
// field's one-byte separator to its own FieldEnd.
class TFieldsSeen final : public hanzen::library::TFieldListener {
public:
    // unchanged: the record is copied as it is (a header), so each field's
    // after is its before
    TFieldsSeen(const hanzen::TOutBuffer& out, TJsonWriter& json, bool unchanged)
        : FOut(out), FJson(json), FUnchanged(unchanged) {}

    void FieldBytes(const char* data, std::size_t size) override { FBefore.append(data, size); }
    void FieldEnd() override {
        FJson.BeginArray();
        FJson.Latin1(FBefore);
        FJson.Latin1(FUnchanged ? std::string_view(FBefore)
                                : std::string_view(FOut.Data() + FStart, FOut.Size() - FStart));
        FJson.EndArray();
        FBefore.clear();
        FStart = FOut.Size() + 1;
    }

private:
    const hanzen::TOutBuffer& FOut;
    TJsonWriter& FJson;
    bool FUnchanged;
    std::string FBefore;
    std::size_t FStart = 0;
};

// The first lines of a source, as the conversion reads them.
struct TFirstLines {
    std::size_t Max;
    std::vector<std::string> Lines;
    std::string Line;

    void Piece(const char* data, std::size_t size, bool) {
        if (Lines.size() < Max) Line.append(data, size);
    }
    void LineEnd(bool, const char*) {
        if (Lines.size() < Max) Lines.push_back(std::move(Line));
        Line.clear();
    }
    void ByteOrderMark() {}  // a UTF-8 source's mark belongs to no field
};

}  // namespace

extern "C" {

// Conversion: install the settings, then feed the source through one stream.
EMSCRIPTEN_KEEPALIVE void hz_settings(const char* data, int size, int present) {
    InstallSettings(data, size, present != 0);
}

// A stream in the format RunFormat gives; the settings must be installed.
EMSCRIPTEN_KEEPALIVE TStream* hz_stream_new(int quoted, int encoding, int lf, int eol, int header) {
    return new TStream(RunFormat(quoted, encoding, lf, eol, header));
}

EMSCRIPTEN_KEEPALIVE void hz_stream_feed(TStream* stream, const char* data, int size) {
    stream->Out.Clear();
    if (size > 0) stream->Feed(data, static_cast<std::size_t>(size));
}

EMSCRIPTEN_KEEPALIVE void hz_stream_finish(TStream* stream) {
    stream->Out.Clear();
    stream->Lines.Finish(stream->Out);
}

// The bytes the last feed or finish gave.
EMSCRIPTEN_KEEPALIVE const char* hz_stream_data(TStream* stream) { return stream->Out.Data(); }
EMSCRIPTEN_KEEPALIVE int hz_stream_size(TStream* stream) { return static_cast<int>(stream->Out.Size()); }

EMSCRIPTEN_KEEPALIVE void hz_stream_free(TStream* stream) { delete stream; }

// The first rows of a source, before and after, with the installed settings
// in the format RunFormat gives: {"header": true when the first row is a
// header copied unchanged, "rows": [[[before, after], ...], ...]}, the fields
// as the source's bytes written one JSON character per byte
// (U+0000..U+00FF), so JavaScript gets them back exactly. An empty line is a
// row without fields.
EMSCRIPTEN_KEEPALIVE const char* hz_preview(const char* data, int size, int maxRows, int quoted, int encoding, int lf,
                                            int eol, int header) {
    const hanzen::library::TRecordFormat format = RunFormat(quoted, encoding, lf, eol, header);
    TFirstLines first{static_cast<std::size_t>(maxRows > 0 ? maxRows : 0), {}, {}};
    hanzen::library::TLineSplitter<TFirstLines> lines(first, hanzen::library::LineRulesOf(format));
    ReadSource(data, static_cast<std::size_t>(size > 0 ? size : 0),
               [&lines](const char* piece, std::size_t n) { lines.Feed(piece, n); });
    lines.Finish();

    TJsonWriter json;
    json.BeginObject();
    json.Key("header").Bool(format.Header && !first.Lines.empty());
    json.Key("rows").BeginArray();
    hanzen::library::TRecordStream record(format);
    for (std::size_t i = 0; i < first.Lines.size(); ++i) {
        const std::string& line = first.Lines[i];
        json.BeginArray();
        if (!line.empty()) {  // an empty line is written as a line end alone
            hanzen::TOutBuffer converted;
            TFieldsSeen seen(converted, json, format.Header && i == 0);
            record.SetListener(&seen);
            record.Begin();
            record.Feed(line.data(), line.size(), converted);
            record.End(converted);
            record.SetListener(nullptr);
        }
        json.EndArray();
    }
    json.EndArray();
    json.EndObject();
    return Result(json.Take());
}

// What the first bytes of a source suggest, judged as the tool's notices
// judge them: {"utf8": UTF-8 text, "lfOnly": LF line ends and no CR}.
EMSCRIPTEN_KEEPALIVE const char* hz_sniff(const char* data, int size) {
    const std::string first(Bytes(data, size).substr(0, hanzen::cli::kSniffSize));
    TJsonWriter json;
    json.BeginObject();
    json.Key("utf8").Bool(hanzen::cli::LooksLikeUtf8Text(first));
    json.Key("lfOnly").Bool(hanzen::cli::HasLfLineEndsOnly(first));
    json.EndObject();
    return Result(json.Take());
}

// What the library makes of a settings file: the values it reads and where
// they came from, the explanation and the remarks `hanzen settings` gives.
EMSCRIPTEN_KEEPALIVE const char* hz_explain(const char* data, int size, int present) {
    const TSettings settings =
        present != 0 ? TSettings::FromProfile(hanzen::library::TProfile(Bytes(data, size))) : TSettings::LibraryDefaults();
    TJsonWriter json;
    json.BeginObject();
    json.Key("separate");
    WriteValue(json, settings.Separate);
    json.Key("colCount");
    WriteValue(json, settings.ColCount);
    json.Key("colCountLimited").Bool(settings.ColCountLimited);
    json.Key("quote");
    WriteValue(json, settings.Quote);
    json.Key("encoding");
    WriteValue(json, settings.Encoding);
    json.Key("columns").BeginArray();
    for (const auto& column : settings.Columns) {
        json.BeginArray();
        for (int key = 0; key < kColumnKeyCount; ++key) WriteValue(json, column.Keys[key]);
        json.EndArray();
    }
    json.EndArray();
    json.Key("explanation").String(hanzen::cli::ExplainSettings(settings));
    json.Key("remarks").String(
        present != 0 ? hanzen::cli::ReviewSettingsText(std::string(Bytes(data, size)), settings.ColCount.Value) : "");
    json.EndObject();
    return Result(json.Take());
}

// A settings file for these values, as `hanzen settings --write` writes it:
// values holds count + 1 records ([Col 0] first) of the keys in key order
// (kMissing: not given; a text key's slot unused); texts holds the text keys'
// values of each record in the same order, UTF-8, each ended by a NUL.
// Answers {"ini": bytes} or {"error": why a text cannot be written}.
EMSCRIPTEN_KEEPALIVE const char* hz_write_settings(int separate, int quote, int encoding, int count,
                                                   const std::int32_t* values, const char* texts, int textsSize) {
    TSettings settings = TSettings::EmptyFile();
    settings.Separate.Value = separate;
    settings.Quote.Value = quote;
    settings.Encoding.Value = encoding;
    settings.ColCount.Value = count < 0 ? 0 : count;
    settings.Columns.resize(static_cast<std::size_t>(settings.ColCount.Value) + 1);
    std::string_view rest = Bytes(texts, textsSize);
    TJsonWriter json;
    json.BeginObject();
    for (std::size_t k = 0; k < settings.Columns.size(); ++k) {
        for (int key = 0; key < kColumnKeyCount; ++key) {
            hanzen::cli::TSettingValue& v = settings.Columns[k].Keys[key];
            if (kColumnKeys[key].Kind == TKeyKind::Text) {
                const std::size_t end = std::min(rest.find('\0'), rest.size());
                const std::string text(rest.substr(0, end));
                rest.remove_prefix(std::min(end + 1, rest.size()));
                std::string error;
                if (!TextValue(kColumnKeys[key], text, v.Chars, error)) {
                    json.Key("error").String(error);
                    json.EndObject();
                    return Result(json.Take());
                }
            } else {
                const std::int32_t value = values[k * kColumnKeyCount + static_cast<std::size_t>(key)];
                if (value == kMissing) continue;
                v.Value = value;
                v.Source = TValueSource::Inline;
            }
        }
    }
    json.Key("ini").Latin1(settings.ToIni());
    json.EndObject();
    return Result(json.Take());
}

// The keys a column has, with their values in words, and the presets: the
// page builds its controls from these.
EMSCRIPTEN_KEEPALIVE const char* hz_keys() {
    TJsonWriter json;
    json.BeginObject();
    json.Key("keys").BeginArray();
    for (const auto& key : kColumnKeys) {
        json.BeginObject();
        json.Key("key").String(key.Name);
        json.Key("kind").String(key.Kind == TKeyKind::Text     ? "text"
                                : key.Kind == TKeyKind::ByMark ? "bymark"
                                                               : "enumeration");
        // the keys every settings file had before the opt-in ones
        json.Key("optIn").Bool(&key - kColumnKeys > hanzen::library::ckAlphabet);
        json.Key("flag").String(key.Flag);
        json.Key("summary").String(key.Summary);
        json.Key("help").String(key.Help);
        json.Key("values").BeginArray();
        for (int v = 0; key.Names[v] != nullptr; ++v) {
            json.BeginObject();
            json.Key("value").Int(v);
            json.Key("name").String(key.Names[v]);
            json.Key("words").String(key.Words[v]);
            json.Key("example").String(key.Examples[v]);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.Key("presets").BeginArray();
    for (const auto& preset : hanzen::cli::kPresets) {
        json.BeginObject();
        json.Key("name").String(preset.Name);
        json.Key("summary").String(preset.Summary);
        json.Key("values").BeginArray();
        for (const auto& key : kColumnKeys) {
            if (key.Kind == TKeyKind::Text)
                json.String(Cp932ToUtf8(preset.Setting.*key.TextSetting));
            else if (const std::optional<std::int32_t> v = hanzen::library::IntegerOf(preset.Setting, key))
                json.Int(*v);
            else
                json.Null();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return Result(json.Take());
}

// What a value of a key does, for a value outside the value names.
EMSCRIPTEN_KEEPALIVE const char* hz_meaning(int key, std::int32_t value) {
    if (key < 0 || key >= kColumnKeyCount || kColumnKeys[key].Kind == TKeyKind::Text) return Result("null");
    const hanzen::cli::TKeyMeaning meaning = hanzen::cli::MeaningOf(key, value);
    TJsonWriter json;
    json.BeginObject();
    json.Key("actsAs").Int(meaning.ActsAs);
    json.Key("note").String(meaning.Note);
    json.Key("words").String(meaning.Words);
    json.EndObject();
    return Result(json.Take());
}

}  // extern "C"
