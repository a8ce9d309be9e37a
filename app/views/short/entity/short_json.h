#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The reading kinds of the short-drama records beyond the strict chat reads (which throw ChatJsonError
// naming the key).
namespace short_json {

// A value of any kind as its text (12 -> "12", 12.0 -> "12.0", a text unchanged); absent for a missing key
// or null, so a count the service left out never turns into the word "null".
std::optional<QString> textForm(const Json &obj, const char *key);
// An optional integer, or when it is absent a fallback key that must hold the integer's decimal text.
std::optional<std::int64_t> integerOrFallbackText(const Json &obj, const char *key, const char *fallback);
// A count sent as the decimal text of an integer; anything else (a number, null, a missing key, other
// text) throws.
std::int64_t requiredDecimalText(const Json &obj, const char *key);
// The decimal integer a whole text holds (an optional leading '-'), or none.
std::optional<std::int64_t> parseDecimal(const QString &text);

} // namespace short_json
