/*
 * Follows each written chat frame by its fingerprint until it is acknowledged or fails, and passes
 * every change to ChatVM as a send status. start opens or reopens the entry, fail marks it but
 * keeps it, and acknowledge removes it, so a failed record can still turn into a sent one.
 * Time-outs are not cancelled; the attempt number tells an outdated one from the current one.
 */
#include "app/views/chat/message_delivery.h"

#include <QDebug>
#include <QObject>

#include <memory>

#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_vm.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace {

// Time-outs are armed on this object so that none outlives the process's event loop objects.
QObject &deliveryTimerContext()
{
    static QObject context;
    return context;
}

void showUnsentToast()
{
    // Without an app root to show it on, the mark on the row remains.
    IMToast::showDetached(S::current()->chat_send_failed_retry());
}

PROCESS_STATE_RESET("MessageDelivery", [] {
    MessageDelivery::instance().clear();
    MessageDelivery::ackTimeout = std::chrono::milliseconds(10000);
});

} // namespace

MessageDelivery &MessageDelivery::instance()
{
    static MessageDelivery delivery;
    return delivery;
}

void MessageDelivery::awaitAcknowledgement(const QString &conversationId, int chatType,
                                           const QString &fingerprint, std::optional<std::int64_t> sentStatus)
{
    if (fingerprint.isEmpty())
        return;
    Entry &entry = start(conversationId, chatType, fingerprint, sentStatus);
    ++m_counts.written;
    ChatVM::instance().setSendStatus(conversationId, chatType, fingerprint, kAwaitingAck);
    const std::uint64_t attempt = entry.attempt;
    // The timer carries the fingerprint and attempt by value and looks the entry up when it fires,
    // since the entry may have been removed or restarted by then.
    ui_clock::singleShot(ackTimeout, &deliveryTimerContext(),
                         [fingerprint, attempt] { instance().onTimeout(fingerprint, attempt); });
}

void MessageDelivery::failUnwritten(const QString &conversationId, int chatType, const QString &fingerprint,
                                    std::optional<std::int64_t> sentStatus)
{
    if (fingerprint.isEmpty())
        return;
    // No timer is armed, but the entry is kept, so isFailed reports it and a retry reuses it.
    fail(fingerprint, start(conversationId, chatType, fingerprint, sentStatus));
    showUnsentToast();
}

void MessageDelivery::acknowledge(const QString &fingerprint)
{
    const auto it = m_entries.find(fingerprint);
    if (it == m_entries.end())
        return;
    // Copied because erasing destroys the entry, whose conversation and sentStatus are still
    // needed for the last status update.
    const Entry entry = *it;
    m_entries.erase(it);
    ++m_counts.acknowledged;
    if (entry.state == State::Failed)
        ++m_counts.lateAcknowledged;
    ChatVM::instance().setSendStatus(entry.conversationId, entry.chatType, fingerprint, entry.sentStatus);
}

void MessageDelivery::linkLost()
{
    bool any = false;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // Records already failed are skipped, so they are not counted twice. Three waiting records
        // give three failures but one toast.
        if (it->state != State::Awaiting)
            continue;
        fail(it.key(), *it);
        any = true;
    }
    if (any) {
        qDebug().noquote() << QStringLiteral("IM 连接断开，未确认的消息标记为发送失败");
        showUnsentToast();
    }
}

void MessageDelivery::onTimeout(const QString &fingerprint, std::uint64_t attempt)
{
    const auto it = m_entries.find(fingerprint);
    // Suppose attempt 1 starts at 0 s, the link drops at 4 s and a retry starts attempt 2 at 6 s.
    // With the 10 s time-out, the first timer fires at 10 s, finds attempt 2 and does nothing; the
    // second decides at 16 s.
    if (it == m_entries.end() || it->state != State::Awaiting || it->attempt != attempt)
        return;
    fail(fingerprint, *it);
    showUnsentToast();
}

MessageDelivery::Entry &MessageDelivery::start(const QString &conversationId, int chatType,
                                               const QString &fingerprint,
                                               std::optional<std::int64_t> sentStatus)
{
    // Creates the entry or reuses the one of an earlier attempt. Going back to Awaiting also means
    // that an acknowledgement during a retry is not counted as late.
    Entry &entry = m_entries[fingerprint];
    entry.conversationId = conversationId;
    entry.chatType = chatType;
    entry.sentStatus = sentStatus;
    entry.state = State::Awaiting;
    entry.attempt = ++m_nextAttempt;
    return entry;
}

void MessageDelivery::fail(const QString &fingerprint, Entry &entry)
{
    entry.state = State::Failed;
    ++m_counts.failed;
    ChatVM::instance().setSendStatus(entry.conversationId, entry.chatType, fingerprint, kFailed);
}

bool MessageDelivery::isAwaiting(const QString &fingerprint) const
{
    // A delivered record has no entry, so both this and isFailed answer false for it.
    const auto it = m_entries.constFind(fingerprint);
    return it != m_entries.cend() && it->state == State::Awaiting;
}

bool MessageDelivery::isFailed(const QString &fingerprint) const
{
    const auto it = m_entries.constFind(fingerprint);
    return it != m_entries.cend() && it->state == State::Failed;
}

int MessageDelivery::awaitingCount() const
{
    int n = 0;
    for (const Entry &entry : m_entries)
        n += entry.state == State::Awaiting ? 1 : 0;
    return n;
}

void MessageDelivery::clear()
{
    // m_nextAttempt is deliberately left running: a timer armed before the clearing can then never
    // match a new entry with the same fingerprint.
    m_entries.clear();
    m_counts = Counts();
}
