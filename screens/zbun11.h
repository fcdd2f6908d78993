#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm11 = VocabularyScreenOf<11>;
}
