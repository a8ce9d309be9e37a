#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One red packet of a yearly summary, every field a text ("" for absent or null).
class QueryRedDetailListDto {
public:
    QString uid; // the person on the row, also the avatar's key
    QString uname;
    QString head; // the avatar key handed to the detail page
    QString createTime;
    QString price;
    QString totalNum;
    QString useNum;
    QString redId;

    // Each key's text form; a value that is no object gives empty texts. Never throws.
    static QueryRedDetailListDto fromJson(const Json &json);
    bool operator==(const QueryRedDetailListDto &) const = default;
};

// The red packets of one year, received or sent: how many, their total and one row each.
class QueryRedDetailBean {
public:
    std::optional<std::int64_t> num;
    QString totalPrice;
    QList<QueryRedDetailListDto> list;

    // "num" an integer or its decimal text (absent otherwise); "totalPrice" the text form of any value;
    // "list" read element by element when it is an array. A value that is no object reads as an empty
    // one. Never throws.
    static QueryRedDetailBean fromJson(const Json &json);
};
