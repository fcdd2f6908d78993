/*
 * Gives the lesson a list of builders, one per screen, so that a screen is made only when its
 * builder is called with the Lesson it belongs to.
 */
#include "screens/lesson_screens.h"

#include "screens/zbun01.h"
#include "screens/zbun03.h"
#include "screens/zbun04.h"
#include "screens/zbun05.h"
#include "screens/zbun06.h"
#include "screens/zbun07.h"
#include "screens/zbun08.h"
#include "screens/zbun09.h"
#include "screens/zbun10.h"
#include "screens/zbun11.h"
#include "screens/zbun12.h"
#include "screens/zbun13.h"
#include "screens/zbun14.h"
#include "screens/zbun15.h"
#include "screens/zbun16.h"
#include "screens/zbun17.h"
#include "screens/zbun18.h"

namespace dulbet {

template <class T> static Lesson::Builder make()
{
    // The return type is spelled out so that the unique_ptr to T converts to one to Screen; T has
    // to derive from Screen and take a Lesson.
    return [](Lesson &lesson) -> std::unique_ptr<Screen> { return std::make_unique<T>(lesson); };
}

std::vector<Lesson::Builder> lessonScreens()
{
    return {make<Tzbfm01>(), make<Tzbfm03>(), make<Tzbfm04>(), make<Tzbfm05>(), make<Tzbfm06>(), make<Tzbfm07>(),
            make<Tzbfm08>(), make<Tzbfm09>(), make<Tzbfm10>(), make<Tzbfm11>(), make<Tzbfm12>(), make<Tzbfm13>(),
            make<Tzbfm14>(), make<Tzbfm15>(), make<Tzbfm16>(), make<Tzbfm17>(), make<Tzbfm18>()};
}

} // namespace dulbet
