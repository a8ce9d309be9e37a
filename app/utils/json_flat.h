#pragma once

#include <QByteArrayView>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/utils/json_util.h"

namespace json_util {

// The members of a JSON object whose every value is a text, number, flag or null, read without building a
// document: what parse() would give for such a text, for the few readers that see one per message received.
// Members are in the order of the text; a key given twice keeps its last value, as parse() does.
class FlatObject {
public:
    // The value of `key`; nullptr when missing or JSON null (as the strict reads take it).
    const Json *member(std::string_view key) const;

private:
    friend class FlatObjectReader;
    std::vector<std::pair<std::string, Json>> m_members;
};

// The text as a FlatObject; none when it is not one (not JSON, not an object, a value that is an array or
// an object, more than kMaxFlatMembers members): such a text is for parse() to read, which costs no more
// than it did before this was tried.
inline constexpr int kMaxFlatMembers = 64;
std::optional<FlatObject> parseFlatObject(QByteArrayView utf8);

// The strict reads of json_util.h on a FlatObject: the same answer for the same text.
Strict<QString> strictText(const FlatObject &obj, const char *key);
Strict<bool> strictFlag(const FlatObject &obj, const char *key);
Strict<std::int64_t> strictInteger(const FlatObject &obj, const char *key);
Strict<double> strictFraction(const FlatObject &obj, const char *key);

} // namespace json_util
