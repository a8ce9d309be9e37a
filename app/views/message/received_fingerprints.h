#pragma once

#include <QSet>
#include <QString>

#include <deque>
#include <utility>

// The chat messages this process received lately, by conversation and fingerprint, for the signed-in user.
// The service sends a frame again when it is not sure the first one arrived; by then the message list that
// took the first one may have been cleared or reloaded, so the list alone cannot tell a resend from a new
// message. Bounded: past the capacity the oldest entry goes. Another user (or nobody) signed in empties it.
class ReceivedFingerprints {
public:
    static constexpr int kCapacity = 10000;

    // The process-wide instance; it empties itself when the signed-in user changes or signs out.
    static ReceivedFingerprints &instance();

    explicit ReceivedFingerprints(int capacity = kCapacity);

    // `owner` is the signed-in user the message was received for; entries of another owner do not count.
    bool contains(const QString &owner, const QString &conversationId, const QString &fingerprint) const;
    // Remembers one received message; an empty fingerprint is not remembered (there is nothing to match).
    // A new owner starts the set afresh.
    void remember(const QString &owner, const QString &conversationId, const QString &fingerprint);
    void clear();

    QString owner() const { return m_owner; }
    int size() const { return int(m_order.size()); }
    int capacity() const { return m_capacity; }

private:
    using Key = std::pair<QString, QString>; // conversation id, fingerprint

    int m_capacity;
    QString m_owner;
    std::deque<Key> m_order; // oldest first
    QSet<Key> m_keys;
};
