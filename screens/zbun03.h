#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm03 = VocabularyScreenOf<3>;
}
