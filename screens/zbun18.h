#pragma once
#include "screens/sentence.h"

namespace dulbet {

// "Elefanto ne estas malgranda besto": the last screen, with no way on.
class Tzbfm18 final : public SentenceScreen {
public:
    explicit Tzbfm18(Lesson &lesson);
    void zbpn1801Click();
    void zbpn1802Click();
    void zbpn1803Click();
    void zbpn1804Click();
    void zbpn1805Click();
    void zbpn1806Click();
    void zbpn1809Click();
    void zbpn1852Click();
};

} // namespace dulbet
