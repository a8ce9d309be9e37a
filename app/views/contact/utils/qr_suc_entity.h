#pragma once

#include <QString>

#include "app/utils/json_util.h"

// What a QR code of the app carries: a user (type 1) or a group (type 2) and its id as text.
struct QrSucEntity {
    static constexpr int kUser = 1;
    static constexpr int kGroup = 2;

    int type = kUser;
    QString content;

    // {"type": number, "content": text}, in this order.
    Json toJson() const;
    // The compact JSON text of toJson (no blanks).
    QString toJsonText() const;
};
