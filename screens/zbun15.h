#pragma once
#include "screens/question.h"

namespace dulbet {

// Is a mouse a small animal? Yes.
class Tzbfm15 final : public QuestionScreen {
public:
    explicit Tzbfm15(Lesson &lesson);
    void zbpn1501Click();
    void zbpn1502Click();
    void zbpn1551Click();
    void zbpn1552Click();
};

} // namespace dulbet
