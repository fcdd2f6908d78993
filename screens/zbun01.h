#pragma once
#include "framework/core/screen.h"

namespace dulbet {

// The title screen: the green star, the product title and the way in.
class Tzbfm01 final : public Screen {
public:
    explicit Tzbfm01(Lesson &lesson);
    void zbpn0101Click();
    StepKind stepKind() const override { return StepKind::Title; }
};

} // namespace dulbet
