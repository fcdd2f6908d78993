#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm08 = VocabularyScreenOf<8>;
}
