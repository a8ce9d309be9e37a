/*
 * Remembers which messages one user received, up to a fixed number. A set answers the lookups and
 * a queue records the order of arrival for eviction; both hold the same keys and must change
 * together. There is no lock, so callers share one thread.
 */
#include "app/views/message/received_fingerprints.h"

#include <QObject>

#include <algorithm>

#include "app/provider/user_info_vm.h"
#include "engine/process_state.h"

namespace {

// Kept apart from instance() so that the process reset can clear the set without touching
// UserInfoVm.
ReceivedFingerprints &receivedFingerprintsInstance()
{
    static ReceivedFingerprints fingerprints;
    return fingerprints;
}

PROCESS_STATE_RESET("ReceivedFingerprints", [] { receivedFingerprintsInstance().clear(); });

} // namespace

ReceivedFingerprints &ReceivedFingerprints::instance()
{
    ReceivedFingerprints &fingerprints = receivedFingerprintsInstance();
    // A sign-out or another account: what the previous one received is no concern of the next.
    static const bool followsUser = [&fingerprints] {
        UserInfoVm &users = UserInfoVm::instance();
        QObject::connect(&users, &UserInfoVm::changed, &users, [&fingerprints, &users] {
            if (users.currentUser().uid() != fingerprints.owner())
                fingerprints.clear();
        });
        return true;
    }();
    (void)followsUser;
    return fingerprints;
}

// At least 1, because with 0 remember() would take the front of an empty queue.
ReceivedFingerprints::ReceivedFingerprints(int capacity) : m_capacity(std::max(capacity, 1)) {}

bool ReceivedFingerprints::contains(const QString &owner, const QString &conversationId,
                                    const QString &fingerprint) const
{
    return !fingerprint.isEmpty() && owner == m_owner && m_keys.contains(Key(conversationId, fingerprint));
}

void ReceivedFingerprints::remember(const QString &owner, const QString &conversationId,
                                    const QString &fingerprint)
{
    if (fingerprint.isEmpty())
        return;
    if (owner != m_owner) {
        clear();
        m_owner = owner;
    }
    Key key(conversationId, fingerprint);
    // A repeat keeps its old place: with capacity 2, the sequence A, B, A, C drops A and leaves B
    // and C.
    if (m_keys.contains(key))
        return;
    if (int(m_order.size()) >= m_capacity) {
        m_keys.remove(m_order.front());
        m_order.pop_front();
    }
    m_keys.insert(key);
    m_order.push_back(std::move(key));
}

void ReceivedFingerprints::clear()
{
    m_owner.clear();
    m_order.clear();
    m_keys.clear();
}
