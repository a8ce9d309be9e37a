#pragma once

#include <QString>

// Characters as the user sees them (grapheme clusters): an emoji with its modifiers, a flag or a letter
// with its accents is one. Every field with a length limit and a counter counts with these.
namespace text_characters {

int count(const QString &text);
// The first `limit` characters of `text`; `text` itself when it is not longer.
QString cut(const QString &text, int limit);

} // namespace text_characters
