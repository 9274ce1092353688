// THanZen: the width and kana converter of Shift_JIS text.
//
// The converter holds its options (the eight of the settings file's keys and
// the opt-in ones after them, options.h) and offers fourteen virtual operations in
// a fixed slot order. Every operation reaches the others only through those
// slots, so a derived converter that overrides one operation (ZenToHanChar,
// say) changes every conversion built on it, Convert included.
//
// The mapping operations ignore the options and are pure functions of their
// arguments; derived converters must keep them so, because Convert memoises
// the result of each (byte, look-ahead byte) step per option set in step
// tables (step_table.h), found by the whole set of options at each call.
// Convert is the only operation that reads the options.
//
// Text is a std::string of code page 932 bytes; any byte value, 0x00
// included, is an ordinary byte.
//
// Threads: a converter is safe for concurrent use by several threads, as long
// as no option changes meanwhile (set the options, then share it): Convert,
// the mapping operations and text streams read it without changing anything
// a caller can see, and the step tables they build are safe to share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hanzen/component.h"
#include "hanzen/options.h"
#include "hanzen/out_buffer.h"
#include "hanzen/step_table.h"

namespace hanzen {

class THanZen : public TComponent {
public:
    explicit THanZen(TComponent* owner);
    ~THanZen() override;

    // --- options ------------------------------------------------------------
    // For each option of options.h a getter and a setter of its name:
    // Kata() and SetKata(value), SpLen() and SetSpLen(value), ...
#define HANZEN_OPTION_GETTER(type, name, initial) \
    TOptionArg<type> name() const { return F##name; }
    HANZEN_OPTIONS(HANZEN_OPTION_GETTER)
#undef HANZEN_OPTION_GETTER

    // A setter only stores the value: each conversion looks its tables up by
    // the options as they stand then.
#define HANZEN_OPTION_SETTER(type, name, initial) \
    void Set##name(TOptionArg<type> value) { F##name = value; }
    HANZEN_OPTIONS(HANZEN_OPTION_SETTER)
#undef HANZEN_OPTION_SETTER

    TOptions Options() const;
    void SetOptions(const TOptions& options);

    // --- the fourteen virtual operations, in slot order -----------------------
    virtual bool IsZenPair(std::uint8_t lead, std::uint8_t trail) const;
    virtual std::uint8_t ToBigHan(std::uint8_t ch) const;
    virtual std::uint8_t ToSmallHan(std::uint8_t ch) const;
    virtual std::uint16_t ToBigZen(std::uint8_t lead, std::uint8_t trail) const;
    virtual std::uint16_t ToSmallZen(std::uint8_t lead, std::uint8_t trail) const;
    virtual std::string ZenToHanChar(std::uint8_t lead, std::uint8_t trail) const;
    virtual std::string HanToZenChar(std::uint8_t ch, std::uint8_t next) const;
    virtual std::string ZenToHan(const std::string& s) const;
    virtual std::string HanToZen(const std::string& s) const;
    virtual std::string ToBig(const std::string& s) const;
    virtual std::string ToSmall(const std::string& s) const;
    virtual std::string HiraToKata(const std::string& s) const;
    virtual std::string KataToHira(const std::string& s) const;
    virtual int CharKind(const std::string& s) const;

    // --- field conversion -----------------------------------------------------
    // The option-driven conversion of one text.
    std::string Convert(const std::string& text) const;

    // A text that arrives in pieces converts through a TTextStream
    // (text_stream.h), which gives byte for byte what Convert gives.

    // The step tables of this converter for options (its own when derived),
    // compiled once per option set and shared; for walks that switch options,
    // such as one per column of a record.
    std::shared_ptr<const TStepTable> Compiled(const TOptions& options) const;

    // One step of the walk: the text for the character that starts with c,
    // given the look-ahead byte next (kEndOfText when c is the last byte), and
    // in used the number of bytes it takes, 1 or 2.
    static constexpr int kEndOfText = -1;
    std::string ConvertPair(std::uint8_t c, int next, int& used) const;

private:
    friend class TStepTable;
    // The step with the given options in place of the converter's own: a
    // step table computes its entries with the options it was compiled for.
    std::string ConvertPair(std::uint8_t c, int next, int& used, const TOptions& options) const;
    // Convert with Marks = smJoin.
    [[gnu::noinline]] std::string ConvertJoined(const TStepTable& table, const std::string& text) const;

#define HANZEN_OPTION_MEMBER(type, name, initial) type F##name = initial;
    HANZEN_OPTIONS(HANZEN_OPTION_MEMBER)
#undef HANZEN_OPTION_MEMBER

    mutable TConverterTables FTables;
};

}  // namespace hanzen
