#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The result of every API call. data and msg are as the service sent them (as a rule ciphertext);
// getData/getMsg decrypt their text form. A JSON null in data means "no data".
class BaseResponse
{
public:
    std::optional<std::int64_t> status;
    // true only on a response made from a failure, never on a reply of the service.
    bool error = false;
    Json data; // null = none
    std::optional<QString> msg;

    BaseResponse() = default;
    BaseResponse(std::optional<std::int64_t> status, std::optional<QString> msg) : status(status), msg(std::move(msg)) {}

    // AesUtil::decrypt of the text form; "null" for an absent value.
    QString getData() const;
    QString getMsg() const;
    // {"status", "data" (decrypted text), "msg" (decrypted text)} in this order.
    Json toJson() const;

    // Status 10000 or 200: the two the service uses for success.
    bool isSuccess() const { return status == 10000 || status == 200; }

    // The text form of any JSON value: a text as it is, null as "null", others as JSON text.
    static QString textOf(const Json &value);
    static QString textOf(const std::optional<QString> &value) { return value.value_or(QStringLiteral("null")); }
};
