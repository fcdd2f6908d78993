#pragma once
#include "screens/quiz.h"

namespace dulbet {

// Which animal is this? The tortoise.
class Tzbfm13 final : public QuizScreen {
public:
    explicit Tzbfm13(Lesson &lesson);
    void zbpn1301Click();
    void zbpn1302Click();
    void zbpn1303Click();
    void zbpn1351Click();
    void zbpn1352Click();
};

} // namespace dulbet
