#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// Whether the service got the chat messages this client wrote. A chat frame goes out asking for an
// acknowledgement; its record shows "sending" until the service's acknowledgement of its fingerprint
// arrives, and then shows sent. No acknowledgement within ackTimeout, or the link lost before one came,
// marks the record failed with its retry mark and tells the user once; a retry sends the same fingerprint
// and waits again. An acknowledgement that comes late (after the time-out, even after a retry) still means
// the service holds the message: the record shows sent, once, and later acknowledgements change nothing.
//
// Process-wide, on the UI thread. The IM connection reports acknowledgements and lost links through its
// hooks (installed by the app root).
class MessageDelivery {
public:
    // How long a written frame may wait for its acknowledgement (on the UI clock, so tests move it).
    static inline std::chrono::milliseconds ackTimeout{10000};

    // The send status a record shows while its frame waits for the acknowledgement (ChatRecord::sendStatus;
    // 0 uploading, 1 uploaded, 2 failed belong to the media upload).
    static constexpr int kAwaitingAck = 3;
    static constexpr int kFailed = 2;

    struct Counts {
        int written = 0;          // frames handed to the link, first attempts and retries
        int acknowledged = 0;     // records that went from waiting or failed to sent
        int failed = 0;           // records marked failed (time-out, lost link or unwritten frame)
        int lateAcknowledged = 0; // of `acknowledged`: records that had already been marked failed
    };

    static MessageDelivery &instance();

    // The frame of the record `fingerprint` in conversation (`conversationId`, `chatType`) was written.
    // `sentStatus` is what the record shows once delivered (none for text; 1 for an uploaded picture). Its
    // record shows kAwaitingAck from now.
    void awaitAcknowledgement(const QString &conversationId, int chatType, const QString &fingerprint,
                              std::optional<std::int64_t> sentStatus);
    // The frame could not be written at all: the record is failed at once.
    void failUnwritten(const QString &conversationId, int chatType, const QString &fingerprint,
                       std::optional<std::int64_t> sentStatus);

    // The service acknowledged `fingerprint`. Unknown fingerprints (a receipt, a signal, one already
    // acknowledged) are ignored.
    void acknowledge(const QString &fingerprint);
    // The link went: every record still waiting fails now.
    void linkLost();

    // Waiting for its acknowledgement now.
    bool isAwaiting(const QString &fingerprint) const;
    // Failed and not delivered since (a retry may still be under way).
    bool isFailed(const QString &fingerprint) const;
    int awaitingCount() const;
    Counts counts() const { return m_counts; }

    // Forgets every record (sign-out); nothing is marked.
    void clear();

private:
    enum class State { Awaiting, Failed };
    struct Entry {
        QString conversationId;
        int chatType = 0;
        std::optional<std::int64_t> sentStatus;
        State state = State::Awaiting;
        std::uint64_t attempt = 0; // which time-out is still armed
    };

    MessageDelivery() = default;
    // A new attempt for the record: waiting, with a time-out of its own.
    Entry &start(const QString &conversationId, int chatType, const QString &fingerprint,
                 std::optional<std::int64_t> sentStatus);
    void fail(const QString &fingerprint, Entry &entry);
    void onTimeout(const QString &fingerprint, std::uint64_t attempt);

    QHash<QString, Entry> m_entries;
    std::uint64_t m_nextAttempt = 0;
    Counts m_counts;
};
