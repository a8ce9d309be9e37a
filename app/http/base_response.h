#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

#include "app/utils/json_util.h"

// How BaseResponse::read takes the reply's data apart.
enum class ReadMode {
    strict,   // every field of a record must have its kind (the record's fromJson)
    tolerant, // fields of another kind fall back to their defaults (the record's fromJsonTolerant)
};
enum class Decrypt { yes, no };
enum class ApiReadError { notSuccess, noData, doesNotDecrypt, doesNotParse };

// The typed outcome of reading a reply: a value, or why there is none. Never throws.
template <class T> struct ApiResult {
    std::optional<T> value;
    ApiReadError error = ApiReadError::noData; // meaningful only without a value
    QString detail;                            // the parse error, for diagnostics; never the data itself

    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

// How a type is read from reply data. Records provide `static std::optional<T> fromJson(const Json &,
// QString *error)` (and optionally fromJsonTolerant); Json and QString are read as they are.
template <class T> struct ApiDataReader {
    static std::optional<T> read(const Json &json, ReadMode mode, QString *error)
    {
        if constexpr (requires { T::fromJsonTolerant(json, error); }) {
            if (mode == ReadMode::tolerant)
                return T::fromJsonTolerant(json, error);
        }
        return T::fromJson(json, error);
    }
};
template <> struct ApiDataReader<Json> {
    static std::optional<Json> read(const Json &json, ReadMode, QString *) { return json; }
};

// The result of every API call. data and msg are as the service sent them (as a rule ciphertext);
// getData/getMsg decrypt their text form. A JSON null in data means "no data".
class BaseResponse {
public:
    std::optional<std::int64_t> status;
    // true only on a response made from a failure, never on a reply of the service.
    bool error = false;
    Json data; // null = none
    std::optional<QString> msg;
    // msg is the HTTP reason phrase of a reply whose body had no "msg" (a 2xx status line's "OK"),
    // not a word of the service.
    bool msgIsReasonPhrase = false;

    BaseResponse() = default;
    BaseResponse(std::optional<std::int64_t> status, std::optional<QString> msg)
        : status(status), msg(std::move(msg))
    {
    }

    // AesUtil::decrypt of the text form; "null" for an absent value.
    QString getData() const;
    // data as JSON: an object as it came, else the AesUtil::decrypt of its text form decoded (any kind of
    // JSON); none when that is no JSON.
    std::optional<Json> decodedData() const;
    QString getMsg() const;
    // What the service said, for a toast or a page: getMsg, but empty when it sent no message (absent,
    // empty, "null", or only the reason phrase standing in for it), so the caller shows its own text.
    QString serviceMsg() const;
    // {"status", "data" (decrypted text), "msg" (decrypted text)} in this order.
    Json toJson() const;

    // Status 10000 or 200: the two the service uses for success.
    bool isSuccess() const { return status == 10000 || status == 200; }

    // data as a T. Not a success, or no data, gives that error. With Decrypt::yes the AesUtil::decrypt of
    // data's text form is decoded as JSON (for QString it is the value); text that neither deciphers nor
    // parses is doesNotDecrypt. With Decrypt::no data is read as it came (QString: its text form).
    template <class T>
    ApiResult<T> read(ReadMode mode = ReadMode::strict, Decrypt decrypt = Decrypt::yes) const
    {
        ApiResult<T> result;
        try {
            if (!isSuccess()) {
                result.error = ApiReadError::notSuccess;
                return result;
            }
            if (data.is_null()) {
                result.error = ApiReadError::noData;
                return result;
            }
            Json json = data;
            if (decrypt == Decrypt::yes) {
                const QString plain = getData();
                if constexpr (std::is_same_v<T, QString>) {
                    result.value = plain;
                    return result;
                } else {
                    auto parsed = json_util::parse(plain);
                    if (!parsed) {
                        // decrypt hands back what is not ciphertext under the key unchanged.
                        const bool unchanged = data.is_string() && plain == textOf(data);
                        result.error = unchanged ? ApiReadError::doesNotDecrypt : ApiReadError::doesNotParse;
                        result.detail = unchanged
                                            ? QStringLiteral("data is not ciphertext under the payload key")
                                            : QStringLiteral("data is not JSON");
                        return result;
                    }
                    json = std::move(*parsed);
                }
            } else if constexpr (std::is_same_v<T, QString>) {
                result.value = textOf(data);
                return result;
            }
            if constexpr (!std::is_same_v<T, QString>) {
                QString error;
                result.value = ApiDataReader<T>::read(json, mode, &error);
                if (!result.value) {
                    result.error = ApiReadError::doesNotParse;
                    result.detail = error;
                }
            }
        } catch (const std::exception &e) {
            result.value.reset();
            result.error = ApiReadError::doesNotParse;
            result.detail = QString::fromUtf8(e.what());
        }
        return result;
    }

    // The text form of any JSON value: a text as it is, null as "null", others as JSON text.
    static QString textOf(const Json &value);
    static QString textOf(const std::optional<QString> &value)
    {
        return value.value_or(QStringLiteral("null"));
    }
};
