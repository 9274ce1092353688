// The component base of the converter: an owner and nothing else.
//
// Converters are created with an owner (the library passes its application
// object) but the owner never frees them: whoever creates a converter destroys
// it. The base therefore only remembers the owner for callers that ask.
#pragma once

namespace hanzen {

class TComponent {
public:
    explicit TComponent(TComponent* owner) : FOwner(owner) {}
    virtual ~TComponent() = default;

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }

private:
    TComponent* FOwner;
};

}  // namespace hanzen
