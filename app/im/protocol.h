#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One IM frame. On the wire it is the JSON text of an object with the keys in the order of
// toJson(), one WebSocket text message per frame. Every field may be null.
struct Protocol {
    // Frame types the connection itself sends or handles.
    static constexpr std::int64_t kLogin = 0;
    static constexpr std::int64_t kKeepAlive = 1;
    static constexpr std::int64_t kData = 2;
    static constexpr std::int64_t kAck = 4;
    static constexpr std::int64_t kLoginReply = 50;
    static constexpr std::int64_t kSignedInElsewhere = 54;
    // "typeu" of frames that carry no data.
    static constexpr std::int64_t kNoData = -1;

    // Frames above this size are not decoded at all.
    static constexpr qsizetype kMaxFrameBytes = 4 * 1024 * 1024;

    std::optional<QString> to;
    std::optional<QString> from;
    std::optional<QString> dataContent;
    std::optional<QString> fp;
    std::optional<std::int64_t> type;
    std::optional<std::int64_t> typeu;
    std::optional<bool> bridge;
    std::optional<bool> QoS;

    // "to", "from", "dataContent", "fp", "type", "typeu", "bridge", "QoS"; absent fields are null.
    Json toJson() const;
    QString toText() const;

    // Reads a frame strictly: a missing key or null gives an empty field, a value of another kind
    // (or an argument that is not an object) rejects the frame with a reason in `error`.
    static std::optional<Protocol> fromJson(const Json &obj, QString *error = nullptr);
    // The whole receive-side decode of one text message: size bound, JSON, object, fields.
    static std::optional<Protocol> decode(const QString &text, QString *error = nullptr);

    // The frames this client builds.
    static Protocol login(const QString &loginUserId, const Json &loginInfo);
    static Protocol keepAlive(const QString &loginUserId);
    static Protocol acknowledgementOf(const Protocol &received);
    // A data frame; `qos` asks the service to acknowledge it (a type 4 frame whose dataContent is `fp`).
    static Protocol data(const QString &to, const QString &fromSessionId, const QString &fp,
                         std::int64_t typeu, const QString &dataContent, bool qos = false);

    friend bool operator==(const Protocol &, const Protocol &) = default;
};
