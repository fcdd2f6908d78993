#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm05 = VocabularyScreenOf<5>;
}
