#pragma once
#include "screens/quiz.h"

namespace dulbet {

// Which animal is this? The lion.
class Tzbfm12 final : public QuizScreen {
public:
    explicit Tzbfm12(Lesson &lesson);
    void zbpn1201Click();
    void zbpn1202Click();
    void zbpn1203Click();
    void zbpn1251Click();
    void zbpn1252Click();
};

} // namespace dulbet
