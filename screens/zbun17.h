#pragma once
#include "screens/sentence.h"

namespace dulbet {

// "Muso estas malgranda besto" from six scattered pieces.
class Tzbfm17 final : public SentenceScreen {
public:
    explicit Tzbfm17(Lesson &lesson);
    void zbpn1701Click();
    void zbpn1702Click();
    void zbpn1703Click();
    void zbpn1704Click();
    void zbpn1705Click();
    void zbpn1706Click();
    void zbpn1709Click();
    void zbpn1751Click();
    void zbpn1752Click();
};

} // namespace dulbet
