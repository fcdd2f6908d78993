#pragma once
#include "screens/question.h"

namespace dulbet {

// Is a tortoise a fast animal? No.
class Tzbfm14 final : public QuestionScreen {
public:
    explicit Tzbfm14(Lesson &lesson);
    void zbpn1401Click();
    void zbpn1402Click();
    void zbpn1451Click();
    void zbpn1452Click();
};

} // namespace dulbet
