#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm04 = VocabularyScreenOf<4>;
}
