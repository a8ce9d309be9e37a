#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

#include "app/utils/json_util.h"

class BaseResponse;

// The tolerant text reading of the wallet's chat payloads.
namespace red_json {

using json_util::textForm;

// The data of a red-packet reply: a JSON object as it came, else the decrypted text form decoded when that
// is JSON; otherwise the data as it came.
Json replyData(const BaseResponse &response);

// Of `keys` (a name and its alternatives), the first present with a non-null value; the first name when
// none is.
const char *firstPresent(const Json &obj, std::initializer_list<const char *> keys);

} // namespace red_json
