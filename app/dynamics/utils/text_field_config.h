#pragma once

#include <QString>

// The plain form of a marked-up text: what copy and cut put on the clipboard and what line counting
// measures. Mentions become "@" and the name, reply markers the name alone, topics "#" and the name; only
// tokens exactly as the editors write them are turned (keys in their order, a user id of digits).
// Zero-width spaces go; everything else, emoji tokens included, stays as it stands (names are not
// unescaped).
namespace text_field_config {

QString parseSpecialText(const QString &text);

} // namespace text_field_config
