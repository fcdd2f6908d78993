#pragma once
// What the program says around the lesson (never the lesson's own Esperanto):
// an English text and the context that it is translated in. The core only
// carries it; the view translates it into the desktop's language.
#include <string_view>
#include <vector>

namespace dulbet {

struct Text {
    const char *context = nullptr;
    const char *source = nullptr; // null: no text
    constexpr explicit operator bool() const { return source != nullptr; }
    friend constexpr bool operator==(const Text &a, const Text &b)
    {
        return bool(a) == bool(b)
               && (!a || (std::string_view(a.context) == b.context && std::string_view(a.source) == b.source));
    }
};

// A text whose placeholders %1, %2, ... take these numbers, in order.
struct Phrase {
    Text text;
    std::vector<int> numbers;
    friend bool operator==(const Phrase &, const Phrase &) = default;
};

} // namespace dulbet

// Marks a text for the translators' tools, as QT_TRANSLATE_NOOP does, without
// Qt: lupdate is told to read this name as that one (DULBET_LUPDATE_OPTIONS).
#define DULBET_TRANSLATE_NOOP(context, source) ::dulbet::Text{context, source}
