// THanZen: the width and kana converter of Shift_JIS text.
//
// The converter holds eight options and offers fourteen virtual operations in
// a fixed slot order. Every operation reaches the others only through those
// slots, so a derived converter that overrides one operation (ZenToHanChar,
// say) changes every conversion built on it, Convert included.
//
// The mapping operations ignore the options and are pure functions of their
// arguments; derived converters must keep them so, because Convert memoises
// the result of each (byte, look-ahead byte) step per option set (see
// pair_table.h). Convert is the only operation that reads the options.
//
// Text is a std::string of code page 932 bytes; any byte value, 0x00
// included, is an ordinary byte.
//
// Threads: base converters share their lookup tables with the other base
// converters of the thread that first used them, and fill them as they go.
// So a converter is used by one thread at a time, and by the thread it was
// first used on; converters on different threads never share a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hanzen/component.h"
#include "hanzen/options.h"
#include "hanzen/out_buffer.h"

namespace hanzen {

class TPairTable;
class TPairTableCache;

class THanZen : public TComponent {
public:
    explicit THanZen(TComponent* owner);
    ~THanZen() override;

    // --- options ------------------------------------------------------------
    TConvSize ConvSize() const { return FConvSize; }
    TSpace Space() const { return FSpace; }
    TTab Tab() const { return FTab; }
    TKata Kata() const { return FKata; }
    TToHira ToHira() const { return FToHira; }
    THira Hira() const { return FHira; }
    TMark Mark() const { return FMark; }
    std::int32_t SpLen() const { return FSpLen; }

    // Each setter stores the value only when it differs from the current one
    // (and then forgets the lookup table of the old option set).
    void SetConvSize(TConvSize value) { Store(FConvSize, value); }
    void SetSpace(TSpace value) { Store(FSpace, value); }
    void SetTab(TTab value) { Store(FTab, value); }
    void SetKata(TKata value) { Store(FKata, value); }
    void SetToHira(TToHira value) { Store(FToHira, value); }
    void SetHira(THira value) { Store(FHira, value); }
    void SetMark(TMark value) { Store(FMark, value); }
    // SpLen has no setter of its own: it is stored as given.
    void SetSpLen(std::int32_t value) {
        if (FSpLen != value) FTable = nullptr;
        FSpLen = value;
    }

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

    // Streaming form of Convert: converts bytes [data, data + size) and appends
    // the result to out. With final false the text goes on in a later call, and
    // a last byte whose result depends on the byte after it (a lead byte, a CR,
    // a half-width kana) is left unconverted; the return value is the number of
    // bytes consumed (size or size - 1), and the caller hands the rest in again
    // in front of the next bytes. With final true everything is consumed.
    // Feeding a text in pieces this way gives byte for byte what Convert gives.
    std::size_t ConvertSpan(const char* data, std::size_t size, bool final, TOutBuffer& out) const;
    std::size_t ConvertSpan(const char* data, std::size_t size, bool final, std::string& out) const;

    // One step of the walk: the text for the character that starts with c,
    // given the look-ahead byte next (kEndOfText when c is the last byte), and
    // in used the number of bytes it takes, 1 or 2.
    static constexpr int kEndOfText = -1;
    std::string ConvertPair(std::uint8_t c, int next, int& used) const;

private:
    TPairTable& TableForOptions() const;

    template <class T>
    void Store(T& field, T value) {
        if (field != value) {
            field = value;
            FTable = nullptr;
        }
    }

    TConvSize FConvSize = cvNone;
    TSpace FSpace = spNone;
    TTab FTab = tbNone;
    TKata FKata = kNone;
    TToHira FToHira = thAll;
    THira FHira = hNone;
    TMark FMark = mNone;
    std::int32_t FSpLen = 0;

    // The lookup tables of the option sets used last (the record conversion
    // switches between a few, one per column), newest first.
    static constexpr std::size_t kRecentTables = 8;
    mutable std::shared_ptr<TPairTable> FRecent[kRecentTables];
    // The table of the options as they stand; reset by every change.
    mutable TPairTable* FTable = nullptr;
    // Tables of a derived converter, whose overrides make them its own; base
    // converters share a per-thread cache instead.
    mutable std::unique_ptr<TPairTableCache> FOwnTables;
    // Convert's working buffer, kept so that a call allocates only its result.
    mutable TOutBuffer FScratch;
};

}  // namespace hanzen
