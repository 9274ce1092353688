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

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cp932_text.h"
#include "cli/option_values.h"
#include "cli/presets.h"
#include "cli/settings_explain.h"
#include "cli/settings_model.h"
#include "cli/settings_words.h"
#include "hanzen/hanzen.h"
#include "hanzen/out_buffer.h"
#include "library/line_converter.h"
#include "library/line_splitter.h"
#include "library/profile_reader.h"
#include "library/record.h"
#include "library/settings.h"
#include "web/json_writer.h"

namespace {

using hanzen::cli::TSettings;
using hanzen::cli::TSettingValue;
using hanzen::cli::TValueSource;
using hanzen::web::TJsonWriter;

// Nothing after the first 0x1A belongs to the input.
constexpr char kEndOfInput = '\x1A';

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

// One conversion stream: the source's bytes in, the records out.
struct TStream {
    hanzen::library::TLineConverter Lines;
    hanzen::TOutBuffer Out;
    bool Ended = false;  // the first 0x1A has come
};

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
    json.Key("text").String(hanzen::cli::Cp932ToUtf8(v.Text));
    json.EndObject();
}

// The preview's rows: each line of the source split into fields as the record
// walk splits them, each field converted with its column's options.
class TPreview {
public:
    TPreview(std::size_t maxRows) : FLines(*this), FMaxRows(maxRows) {}

    void Feed(const char* data, std::size_t size) { FLines.Feed(data, size); }
    void Finish() { FLines.Finish(); }

    void Piece(const char* data, std::size_t size) {
        if (FRows.size() < FMaxRows) FLine.append(data, size);
    }

    void LineEnd(bool) {
        if (FRows.size() >= FMaxRows) return;
        // the separator is chosen per record as the record walk does it
        const char separator = hanzen::library::Separate != 0 ? ',' : '\t';
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t hit = FLine.find(separator, start);
            fields.push_back(FLine.substr(start, hit == std::string::npos ? std::string::npos : hit - start));
            if (hit == std::string::npos) break;
            start = hit + 1;
        }
        FRows.push_back(std::move(fields));
        FLine.clear();
    }

    bool Full() const { return FRows.size() >= FMaxRows; }

    // [[[before, after], ...], ...] with the fields as code page 932 bytes
    // written one JSON character per byte (U+0000..U+00FF), so JavaScript
    // gets them back exactly.
    std::string Json() {
        hanzen::THanZen converter(nullptr);
        TJsonWriter json;
        json.BeginArray();
        for (const auto& row : FRows) {
            json.BeginArray();
            for (std::size_t i = 0; i < row.size(); ++i) {
                converter.SetOptions(hanzen::library::FieldOptions(i));
                json.BeginArray();
                json.Latin1(row[i]);
                json.Latin1(converter.Convert(row[i]));
                json.EndArray();
            }
            json.EndArray();
        }
        json.EndArray();
        return json.Take();
    }

private:
    hanzen::library::TLineSplitter<TPreview> FLines;
    std::size_t FMaxRows;
    std::string FLine;
    std::vector<std::vector<std::string>> FRows;
};

}  // namespace

extern "C" {

// Conversion: install the settings, then feed the source through one stream.
EMSCRIPTEN_KEEPALIVE void hz_settings(const char* data, int size, int present) {
    InstallSettings(data, size, present != 0);
}

EMSCRIPTEN_KEEPALIVE TStream* hz_stream_new() { return new TStream; }

EMSCRIPTEN_KEEPALIVE void hz_stream_feed(TStream* stream, const char* data, int size) {
    stream->Out.Clear();
    if (stream->Ended || size <= 0) return;
    const std::size_t n = static_cast<std::size_t>(size);
    const void* stop = std::memchr(data, kEndOfInput, n);
    const std::size_t used = stop ? static_cast<std::size_t>(static_cast<const char*>(stop) - data) : n;
    stream->Lines.Feed(data, used, stream->Out);
    if (stop) stream->Ended = true;
}

EMSCRIPTEN_KEEPALIVE void hz_stream_finish(TStream* stream) {
    stream->Out.Clear();
    stream->Lines.Finish(stream->Out);
}

// The bytes the last feed or finish gave.
EMSCRIPTEN_KEEPALIVE const char* hz_stream_data(TStream* stream) { return stream->Out.Data(); }
EMSCRIPTEN_KEEPALIVE int hz_stream_size(TStream* stream) { return static_cast<int>(stream->Out.Size()); }

EMSCRIPTEN_KEEPALIVE void hz_stream_free(TStream* stream) { delete stream; }

// The first rows of a source, before and after, with the installed settings.
EMSCRIPTEN_KEEPALIVE const char* hz_preview(const char* data, int size, int maxRows) {
    TPreview preview(static_cast<std::size_t>(maxRows > 0 ? maxRows : 0));
    const std::string_view bytes = Bytes(data, size);
    const std::size_t stop = bytes.find(kEndOfInput);
    preview.Feed(bytes.data(), stop == std::string_view::npos ? bytes.size() : stop);
    preview.Finish();
    return Result(preview.Json());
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
    json.Key("columns").BeginArray();
    for (const auto& column : settings.Columns) {
        json.BeginArray();
        for (const TSettingValue& v : column.Keys) WriteValue(json, v);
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
// values holds count + 1 records ([Col 0] first) of the six keys.
EMSCRIPTEN_KEEPALIVE const char* hz_write_settings(int separate, int count, const std::int32_t* values) {
    TSettings settings = TSettings::EmptyFile();
    settings.Separate.Value = separate;
    settings.ColCount.Value = count < 0 ? 0 : count;
    settings.Columns.resize(static_cast<std::size_t>(settings.ColCount.Value) + 1);
    for (std::size_t k = 0; k < settings.Columns.size(); ++k)
        for (int key = 0; key < hanzen::cli::kKeyCount; ++key)
            settings.Columns[k].Keys[key].Value = values[k * hanzen::cli::kKeyCount + static_cast<std::size_t>(key)];
    return Result(settings.ToIni());
}

// The keys a column has, with their values in words, and the presets: the
// page builds its controls from these.
EMSCRIPTEN_KEEPALIVE const char* hz_keys() {
    TJsonWriter json;
    json.BeginObject();
    json.Key("keys").BeginArray();
    for (const auto& spec : hanzen::cli::kOptionSpecs) {
        const int index = hanzen::cli::OptionIndex(spec);
        json.BeginObject();
        json.Key("key").String(spec.SettingsKey);
        json.Key("flag").String(spec.Flag);
        json.Key("help").String(spec.Help);
        json.Key("values").BeginArray();
        for (int v = 0; spec.Names[v] != nullptr; ++v) {
            const hanzen::cli::TKeyMeaning meaning = hanzen::cli::MeaningOf(index, v);
            json.BeginObject();
            json.Key("value").Int(v);
            json.Key("name").String(spec.Names[v]);
            json.Key("words").String(meaning.Words);
            json.Key("example").String(meaning.Example);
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
        for (std::int32_t v : preset.Values) json.Int(v);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return Result(json.Take());
}

// What a value of a key does, for a value outside the value names.
EMSCRIPTEN_KEEPALIVE const char* hz_meaning(int key, std::int32_t value) {
    if (key < 0 || key >= hanzen::cli::kKeyCount) return Result("null");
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
