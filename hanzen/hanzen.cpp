// Construction, options and the classification operations.
#include "hanzen/hanzen.h"

#include "hanzen/byte_model.h"

namespace hanzen {

THanZen::THanZen(TComponent* owner) : TComponent(owner) {}

THanZen::~THanZen() = default;

TOptions THanZen::Options() const {
    return TOptions{FConvSize, FSpace,   FTab,  FKata,    FToHira,   FHira,      FMark,
                    FSpLen,    FLetters, FDigits, FSymbols, FKeep, FLongVowel, FMarks, FIterationMarks};
}

void THanZen::SetOptions(const TOptions& o) {
    SetConvSize(o.ConvSize);
    SetSpace(o.Space);
    SetTab(o.Tab);
    SetKata(o.Kata);
    SetToHira(o.ToHira);
    SetHira(o.Hira);
    SetMark(o.Mark);
    SetSpLen(o.SpLen);
    SetLetters(o.Letters);
    SetDigits(o.Digits);
    SetSymbols(o.Symbols);
    SetKeep(o.Keep);
    SetLongVowel(o.LongVowel);
    SetMarks(o.Marks);
    SetIterationMarks(o.IterationMarks);
}

bool THanZen::IsZenPair(std::uint8_t lead, std::uint8_t trail) const {
    return IsLeadByte(lead) && IsTrailByte(trail);
}

// Only the first byte counts; the empty text is kind 0 like a text that starts
// with 0x00.
int THanZen::CharKind(const std::string& s) const {
    return s.empty() ? 0 : ByteKind(static_cast<std::uint8_t>(s[0]));
}

}  // namespace hanzen
