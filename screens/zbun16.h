#pragma once
#include "screens/sentence.h"

namespace dulbet {

// "Leopardo estas besto" from three pieces.
class Tzbfm16 final : public SentenceScreen {
public:
    explicit Tzbfm16(Lesson &lesson);
    void zbpn1601Click();
    void zbpn1602Click();
    void zbpn1603Click();
    void zbpn1604Click();
    void zbpn1651Click();
    void zbpn1652Click();
};

} // namespace dulbet
