#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm07 = VocabularyScreenOf<7>;
}
