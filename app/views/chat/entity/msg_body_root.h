#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_flat.h"
#include "app/utils/json_util.h"

// The chat body: the `dataContent` of a chat frame on the IM connection, ten short keys in a fixed order.
class MsgBodyRoot {
public:
    using Text = std::optional<QString>;
    using Integer = std::optional<std::int64_t>;

    Text f;                 // sender's user id
    Text t;                 // the peer's user id, or the group id
    Text m;                 // the content, as ChatRecord::text
    Text m2;                // not interpreted; this client sends ""
    Text m3;                // not interpreted; this client sends "2"
    Integer cy;             // chat type
    Integer ty;             // message type
    Text nickName;          // sender's display name
    Text parentFp;          // the quoted message of a reply; on group frames the record's fingerprint
    Integer airbubblesType; // sender's bubble style, -1 for none

    // A body as this client sends it.
    static MsgBodyRoot outgoing(const QString &from, const QString &to, const QString &content,
                                std::int64_t chatType, std::int64_t msgType, const QString &nickName,
                                const QString &parentFp, std::int64_t bubble);

    // Texts read strictly; `m3` is the text form of whatever it holds ("null" when missing); `cy` and `ty`
    // also accept a decimal text; an empty `airbubblesType` (Utils::isEmpty) reads -1. Throws ChatJsonError.
    static MsgBodyRoot fromJson(const Json &json);
    // The same read of a body that is a flat object (json_flat.h): the same record, the same errors.
    static MsgBodyRoot fromJson(const json_util::FlatObject &json);
    static std::optional<MsgBodyRoot> fromJson(const Json &json, QString *error);

    // Exactly the ten keys in order, empty ones as null.
    Json toJson() const;
};
