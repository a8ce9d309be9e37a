#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class BaseResponse;
class QWidget;
struct RedEnvelopeSelectResult;

// What a filled-in red packet is sent with, in the order the send operation takes them.
struct RedPacketSendArguments {
    QString destType; // "1" one-to-one, "2" group
    QString destId;
    QString exclusiveUid;
    QString count;
    QString password;
    QString amount;
    QString greeting;
    QString kind; // "2" lucky, "1" normal, "3" exclusive

    bool operator==(const RedPacketSendArguments &) const = default;
};

// The state and the send flow of the red-packet page. The page's fields write into it; each step of the
// flow behind the payment gate is its own function, so that it can be exercised on its own although the
// desktop gate never lets a tap reach it.
class RedPacketController : public QObject {
    Q_OBJECT
public:
    enum Kind : int { lucky = 0, normal = 1, exclusive = 2 };

    // The greeting a packet without one is sent with, and the longest one that may be typed.
    static constexpr int kGreetingLimit = 20;

    // `arguments`: a QVariantMap (or QVariantHash) with "userId" from a one-to-one chat or "groupId" from a
    // group. `page` is the page the controller works for: the context of its toasts, dialogs and routes,
    // and what a successful send closes. The controller is the page's child.
    RedPacketController(const std::optional<QVariant> &arguments, QWidget *page);

    static QStringList kindLabels();
    static QString defaultGreeting();

    const std::optional<QString> &userId() const { return m_userId; }
    const std::optional<QString> &groupId() const { return m_groupId; }
    // A user id means a one-to-one packet; anything else is group mode, group id or not.
    bool hasUserId() const;
    bool hasGroupId() const;

    int kindIndex() const { return m_kind; }
    void setKindIndex(int kind);

    QString amount() const { return m_amount; }
    void setAmount(const QString &text);
    QString count() const { return m_count; }
    void setCount(const QString &text);
    QString greeting() const { return m_greeting; }
    void setGreeting(const QString &text);
    QString recipientName() const { return m_recipientName; }
    QString recipientUserId() const { return m_recipientUserId; }
    void setRecipient(const RedEnvelopeSelectResult &pick);

    // The figure shown beside "￥".
    QString totalText() const;

    // "塞钱进红包": the payment gate first, which on the desktop refuses with its prompt and ends the tap.
    void sendRedPacket();

    // --- behind the gate
    // Why the inputs cannot be sent (the toast's text), empty when they can.
    QString validationError() const;
    // What the payment is asked for: for a normal packet the exact product of amount and count in its
    // shortest form (".0" added to a whole number), else the amount as typed.
    QString payAmount() const;
    RedPacketSendArguments sendArguments(const QString &password) const;
    // The whole flow after the gate: checks, the payment password, the send, and the page closed on
    // success. A tap while one is under way does nothing.
    QCoro::Task<void> sendPastGate();
    bool isSending() const { return m_sending; }
    // Closes the page for a successful reply (status 10000 or 200); answers whether it did.
    bool applySendReply(const BaseResponse &reply);

    // Opens the group member picker for the exclusive recipient; a pick replaces the recipient, nothing
    // picked keeps it.
    QCoro::Task<void> chooseRecipient();

signals:
    void changed();

private:
    QWidget *page() const;

    std::optional<QString> m_userId;
    std::optional<QString> m_groupId;
    int m_kind = lucky;
    QString m_amount;
    QString m_count;
    QString m_greeting;
    QString m_recipientName;
    QString m_recipientUserId;
    bool m_sending = false;
};
