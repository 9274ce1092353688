// The library-wide column settings and their loader.
//
// Separate, ColCount and ColSettings are zero when the library is loaded and
// keep their values from one CSVConvert call to the next. LoadSettings reloads
// them from a settings (INI) file when the file exists, and changes nothing
// when it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hanzen::library {

class TProfile;

// The settings of one column, named after the keys they are loaded from.
struct TColSetting {
    std::int32_t Convert = 0;   // -> ConvSize
    std::int32_t Kana = 0;      // -> Kata
    std::int32_t ToHira = 0;    // -> ToHira
    std::int32_t Hiragana = 0;  // -> Hira
    std::int32_t Space = 0;     // -> Space
    std::int32_t Alphabet = 0;  // -> Mark
    // Opt-in keys; missing, they leave the conversion as the six above make it.
    std::int32_t LongVowel = 0;       // -> LongVowel
    std::int32_t Marks = 0;           // -> Marks
    std::int32_t IterationMarks = 0;  // -> IterationMarks
    // Letters, Digits, Symbols: nullopt when missing or no integer (Alphabet
    // decides for the class).
    std::optional<std::int32_t> Letters;  // -> Letters
    std::optional<std::int32_t> Digits;   // -> Digits
    std::optional<std::int32_t> Symbols;  // -> Symbols
    std::string Keep;                     // -> Keep, code page 932 text

    friend bool operator==(const TColSetting& a, const TColSetting& b) {
        return a.Convert == b.Convert && a.Kana == b.Kana && a.ToHira == b.ToHira && a.Hiragana == b.Hiragana &&
               a.Space == b.Space && a.Alphabet == b.Alphabet && a.LongVowel == b.LongVowel && a.Marks == b.Marks &&
               a.IterationMarks == b.IterationMarks && a.Letters == b.Letters && a.Digits == b.Digits &&
               a.Symbols == b.Symbols &&
               // the sizes first: a compare of two empty texts stays inline
               a.Keep.size() == b.Keep.size() && (a.Keep.empty() || a.Keep == b.Keep);
    }
    friend bool operator!=(const TColSetting& a, const TColSetting& b) { return !(a == b); }
};

// Counts the changes to ColSettings, so that a record stream checks its
// compiled tables against the records only after a change, not at every
// record. Every access that can write a record counts as a change.
std::uint64_t SettingsGeneration();

// The settings records (a vector of TColSetting). Reads through a const
// reference cost nothing; every mutable access (operator[], begin, resize,
// assignment) counts as a change first, so a write made by any means, a
// library call or a direct assignment between two records, is seen. A
// reference kept from a mutable access and written through after records
// were converted is not: take a new one for each change.
class TColSettingTable {
public:
    explicit TColSettingTable(std::size_t size) : FRecords(size) {}
    TColSettingTable& operator=(const std::vector<TColSetting>& records) {
        Changed();
        FRecords = records;
        return *this;
    }
    operator const std::vector<TColSetting>&() const { return FRecords; }

    std::size_t size() const { return FRecords.size(); }
    const TColSetting& operator[](std::size_t k) const { return FRecords[k]; }
    TColSetting& operator[](std::size_t k) {
        Changed();
        return FRecords[k];
    }
    std::vector<TColSetting>::const_iterator begin() const { return FRecords.begin(); }
    std::vector<TColSetting>::const_iterator end() const { return FRecords.end(); }
    std::vector<TColSetting>::iterator begin() {
        Changed();
        return FRecords.begin();
    }
    std::vector<TColSetting>::iterator end() {
        Changed();
        return FRecords.end();
    }
    void resize(std::size_t size) {
        Changed();
        FRecords.resize(size);
    }
    void assign(std::size_t size, const TColSetting& record) {
        Changed();
        FRecords.assign(size, record);
    }

private:
    static void Changed();
    std::vector<TColSetting> FRecords;
};

// 0: fields are separated by TAB; any other value: by comma.
extern std::int32_t Separate;
// Number of columns with a section of their own (sections Col 0..Col ColCount).
extern std::int32_t ColCount;
// Position k holds section Col k. At least 256 records; grows to ColCount + 1.
extern TColSettingTable ColSettings;
// Key Index of section Common, read as a truth value. Nothing uses it.
extern bool Index;
// Keys Quote and Encoding of section Common (default 0): Quote not 0 reads
// quoted fields, Encoding 65001 reads and writes UTF-8 (library/record_format.h).
extern std::int32_t Quote;
extern std::int32_t Encoding;

// A larger ColCount in a settings file is taken as this one.
constexpr std::int32_t kMaxColCount = 65535;

// Loads the settings file at path into the variables above; a path that names
// no regular file (nothing, a folder, a FIFO, a device) or a file that cannot
// be read changes nothing.
// ColCount above kMaxColCount is stored as kMaxColCount.
void LoadSettings(const std::string& path);
// The same for a settings file's bytes already parsed (the page of web/ has
// no file system).
void LoadSettings(const TProfile& profile);

// Restores the state of a freshly loaded library (all zero).
void ResetSettings();

}  // namespace hanzen::library
