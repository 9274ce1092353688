// A small JSON writer for the module's answers: objects, arrays, numbers,
// truth values and strings, with commas put in where they belong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hanzen::web {

class TJsonWriter {
public:
    TJsonWriter& BeginObject() { return Open('{'); }
    TJsonWriter& EndObject() { return Close('}'); }
    TJsonWriter& BeginArray() { return Open('['); }
    TJsonWriter& EndArray() { return Close(']'); }

    // The next member's name; its value follows.
    TJsonWriter& Key(std::string_view name) {
        Separate();
        Quoted(name, false);
        FOut += ':';
        FAfterKey = true;
        return *this;
    }

    TJsonWriter& Int(std::int64_t value) {
        Separate();
        FOut += std::to_string(value);
        return *this;
    }
    TJsonWriter& Null() {
        Separate();
        FOut += "null";
        return *this;
    }
    TJsonWriter& Bool(bool value) {
        Separate();
        FOut += value ? "true" : "false";
        return *this;
    }
    // UTF-8 text.
    TJsonWriter& String(std::string_view text) {
        Separate();
        Quoted(text, false);
        return *this;
    }
    // Bytes of any value, one character U+0000..U+00FF each.
    TJsonWriter& Latin1(std::string_view bytes) {
        Separate();
        Quoted(bytes, true);
        return *this;
    }

    std::string Take() { return std::move(FOut); }

private:
    TJsonWriter& Open(char bracket) {
        Separate();
        FOut += bracket;
        FFirst.push_back(true);
        return *this;
    }
    TJsonWriter& Close(char bracket) {
        FOut += bracket;
        FFirst.pop_back();
        return *this;
    }
    // A comma before every value of a container but the first.
    void Separate() {
        if (FAfterKey) {
            FAfterKey = false;
            return;
        }
        if (FFirst.empty()) return;
        if (!FFirst.back()) FOut += ',';
        FFirst.back() = false;
    }
    void Quoted(std::string_view text, bool bytes) {
        FOut += '"';
        for (char ch : text) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                FOut += '\\';
                FOut += ch;
            } else if (c < 0x20 || c == 0x7F || (bytes && c >= 0x80)) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                FOut += escape;
            } else {
                FOut += ch;
            }
        }
        FOut += '"';
    }

    std::string FOut;
    std::vector<bool> FFirst;  // per open container: no value written yet
    bool FAfterKey = false;
};

}  // namespace hanzen::web
