#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The tolerant text reading of the wallet's chat payloads.
namespace red_json {

// The text form of the key's value: a text as it is, any other value as its JSON text (7 -> "7");
// absent for a missing key, JSON null or an `obj` that is no object.
std::optional<QString> textForm(const Json &obj, const char *key);

} // namespace red_json
