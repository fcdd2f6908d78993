#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm06 = VocabularyScreenOf<6>;
}
