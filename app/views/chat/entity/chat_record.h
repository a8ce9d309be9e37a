#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One chat message as the client keeps, pages, stores and forwards it. A plain value: the message store
// holds a whole conversation of them, so nothing here owns more than its texts.
class ChatRecord {
public:
    using Text = std::optional<QString>;
    using Integer = std::optional<std::int64_t>;
    using Flag = std::optional<bool>;
    // The key by which a chat screen finds the row of this record. Unique per record made in the process;
    // a copy keeps it (it is the same message in another place).
    using ItemKey = std::uint64_t;

    static constexpr int kKeyCount = 22;

    Integer bubble;
    Integer chatType;
    Integer date; // epoch milliseconds; the order key of every message list
    Text destUid;
    Text fingerPrintOfProtocal;
    Integer id;
    Integer msgType;
    Integer readState;
    Integer sendStatus; // own media: 0 uploading, 1 uploaded, 2 failed
    Text senderDisplayName;
    Text senderId;
    Flag showTopTime;
    Text text;
    Text time; // local "yyyy-MM-dd HH:mm"
    Integer whiser;
    bool check = false;
    Text fingerPrintOfParent;
    ItemKey itemKey = newItemKey();
    Text gId;
    Text localVideoPath;
    Text localVideoCoverPath;
    Text localImagePath;
    Integer uploadProgress;

    // Throws ChatJsonError when the value is not an object or a key holds another kind than its field.
    // `check` is false and the record gets a fresh item key.
    static ChatRecord fromJson(const Json &json);
    // The same read answering none (and the reason in `error`) instead of throwing.
    static std::optional<ChatRecord> fromJson(const Json &json, QString *error);

    // The 22 keys in their wire order, empty fields as null; the item key is never written.
    Json toJson() const;

    // The same message: both fingerprints present, non-empty and equal. A record without a fingerprint
    // matches nothing, not even itself.
    bool isSameMessage(const ChatRecord &other) const;

    // Sent by the signed-in user; false when nobody is signed in.
    bool isSelf() const;

    static ItemKey newItemKey();
};
