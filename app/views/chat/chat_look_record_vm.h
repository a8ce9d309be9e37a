#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/views/chat/entity/chat_record.h"

// The data of one records viewer: the history of one conversation as the service pages it, newest first,
// with the user's ticks. One per viewer page (no singleton); it lives and dies with the page.
//
// Listeners: `changed()` after every change; the finer signals let a list model follow row by row.
// Indexes are positions in the stored list (0 = the newest). Insertions are announced before and after
// the list changes.
class ChatLookRecordVm : public QObject {
    Q_OBJECT
public:
    using MessageList = std::deque<ChatRecord>;

    // Two records further apart than this (epoch ms) each show their time.
    static constexpr std::int64_t kTimeGapMs = 300'000;

    explicit ChatLookRecordVm(QObject *parent = nullptr);

    // Stores the conversation shown (its id and chat type); nothing else.
    void setTargetId(const QString &id, int chatType);
    const QString &targetId() const { return m_targetId; }
    int chatType() const { return m_chatType; }

    // The loaded records of the target, newest first (empty when none).
    const MessageList &messages() const;
    // The loaded records of any conversation; null when it has none.
    const MessageList *messagesOf(const QString &id) const;

    // Loads one page of the target's history from `startFp` (none: from the newest end) with queryStatus 1
    // (around it), 2 (older) or 3 (newer) and merges it; records whose fingerprint occurs in `evidence`
    // arrive ticked. A refused request changes nothing. Its callers do not await it: a page that comes back
    // after the view-model is gone is dropped.
    QCoro::Task<void> getMessageList(std::optional<QString> startFp, int queryStatus, QString evidence);

    // Merges a page the service answered for the target: ordered newest first whatever order it came in,
    // time marks (the oldest and the newest record, and any record more than kTimeGapMs after the one before
    // it), ticks from `evidence`, then the records not shown yet go in front (queryStatus 3: they are newer)
    // or at the end. Answers how many were added.
    int acceptPage(std::vector<ChatRecord> page, int queryStatus, const QString &evidence);

    // The page's records that are new: not (by non-empty fingerprint) in `stored` nor earlier in the page.
    // Records without a fingerprint are always new.
    static std::vector<ChatRecord> _filterNewMessages(const MessageList &stored,
                                                      std::vector<ChatRecord> page);

    // Flips the tick of every record of the target with that fingerprint.
    void selectMessage(const QString &fingerprint);
    // The ticked records of the target in list order; the user's own ones carry the user's nickname.
    std::vector<ChatRecord> getForwardMsgEntity() const;

signals:
    void changed();
    void recordsAboutToBeInserted(int first, int count);
    void recordsInserted(int first, int count);
    void recordChanged(int index);

private:
    struct Stored {
        MessageList records;
        // The non-empty fingerprints in `records` (each at most once), so a page is checked without a scan.
        QHash<QString, int> fingerprints;
    };

    static std::vector<ChatRecord> filterAgainst(const QHash<QString, int> &known,
                                                 std::vector<ChatRecord> page);

    std::unordered_map<QString, Stored> m_messages;
    QString m_targetId;
    int m_chatType = 0;
};
