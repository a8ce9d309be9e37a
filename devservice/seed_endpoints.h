#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

#include "devservice/dev_service.h"

// Quick seeding of the stand-in service for trials and tests: many conversations for a user at once, and
// long histories (up to kMaxHistory messages, kept in one SQLite transaction) that the history endpoint
// then pages through. Like the other control routes: plain JSON both ways, loopback clients only; every
// HTTP operation calls the in-process one of the same name. One instance per DevService, made on first use.
//
// Answers are {"status": 10000, "data": ..., "msg": ""}; a bad request is status 10001 with a message; a
// client that is not on loopback gets HTTP 403.
//
//   POST devservice/seed/conversations {owner, conversations: [record, ...]}
//        data {"seeded": n, "lastRecordId": id}
//        Each record is a conversation as the sync endpoint answers it (id required; chatType, nickName,
//        message, msgType, msgTime2, unreadEntries, at, joinVerifyCount, topping, nodisturb, lastUid,
//        lastNickName, fp, ...). Shorter names are taken too: lastMessage for message, unread for
//        unreadEntries, time for msgTime2. A record with the id and chatType of an existing one replaces
//        it. Later records get later recordIds, so a sync answers them in the order given.
//   POST devservice/seed/history {chatType (0 or 2), from, to, count, text?, startDate?, stepMs?, fpPrefix?}
//        data {"seeded": n, "firstFp": fp of the oldest, "lastFp": fp of the newest}
//        chatType 0: `count` messages between the users `from` and `to`, the two sending in turn (from
//        first); 2: in the group `to`, its members sending in turn (only `from` when it has none). Texts
//        are "<text> <n>" (n from 1, oldest first; text "消息" when missing), dates startDate + i * stepMs
//        (milliseconds; stepMs 1000 when missing, startDate such that the newest is now when missing).
//        Fingerprints are "<fpPrefix><n>" (a new prefix when missing). The conversation records of every
//        side (both users, or every member) show the newest message; unread counts stay as they were.
class SeedEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHistory = 100000;

    static SeedEndpoints &of(DevService &dev);

    // Answers the paths under "devservice/seed/"; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // Puts `owner`'s conversations, in order; answers how many were put (records without an id are
    // skipped).
    int seedConversations(const QString &owner, const QList<Json> &conversations);

    struct History {
        int chatType = 0;
        QString from;
        QString to;
        int count = 0;
        QString text = QStringLiteral("消息");
        std::optional<std::int64_t> startDate;
        std::int64_t stepMs = 1000;
        QString fpPrefix;
    };
    struct Seeded {
        int seeded = 0;
        QString firstFp;
        QString lastFp;
    };
    // Keeps the history as described above; none when the request is unusable (no sides, a count outside
    // 1..kMaxHistory, a chat type other than 0 and 2, a step below 0).
    std::optional<Seeded> seedHistory(const History &history);

private:
    explicit SeedEndpoints(DevService &dev);

    QString nicknameOf(const QString &uid) const;

    DevService &m_dev;
};
