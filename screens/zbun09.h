#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm09 = VocabularyScreenOf<9>;
}
