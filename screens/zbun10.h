#pragma once
#include "screens/vocabulary.h"

namespace dulbet {
using Tzbfm10 = VocabularyScreenOf<10>;
}
