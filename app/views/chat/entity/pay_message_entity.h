#pragma once

#include <QString>

#include <array>
#include <optional>

#include "app/utils/json_util.h"

// The body of a pay notice (type 89): nine texts data0..data8. data0 is the kind ("3" red-packet refund,
// "5" withdrawal started, "6" VIP bought, "7" good number bought, else a general notice), data2 the
// notice's text; the rest depend on the kind.
class PayMessageEntity {
public:
    std::array<std::optional<QString>, 9> data;

    const std::optional<QString> &at(int index) const { return data[std::size_t(index)]; }
    QString value(int index) const { return at(index).value_or(QString()); }

    // Reads the message text itself. Absent, empty or non-JSON text gives the empty notice; JSON that is
    // not an object throws ChatJsonError (the chat then shows the raw text).
    static PayMessageEntity fromJson(const std::optional<QString> &text);
    // All nine keys in order, absent ones as null.
    Json toJson() const;

    QString title() const;
    QString content() const { return value(2); }
};
