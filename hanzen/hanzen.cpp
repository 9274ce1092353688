// Construction, options and the classification operations.
#include "hanzen/hanzen.h"

#include "hanzen/byte_model.h"

namespace hanzen {

THanZen::THanZen(TComponent* owner) : TComponent(owner) {}

THanZen::~THanZen() = default;

TOptions THanZen::Options() const {
    TOptions options;
#define HANZEN_OPTION_GET(type, name, initial) options.name = F##name;
    HANZEN_OPTIONS(HANZEN_OPTION_GET)
#undef HANZEN_OPTION_GET
    return options;
}

void THanZen::SetOptions(const TOptions& options) {
#define HANZEN_OPTION_SET(type, name, initial) Set##name(options.name);
    HANZEN_OPTIONS(HANZEN_OPTION_SET)
#undef HANZEN_OPTION_SET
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
