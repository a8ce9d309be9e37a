/*
 * Collects the inputs of a red packet, checks them and sends it. The fields write through the
 * setters, and totalText gives the figure to display. sendRedPacket passes the payment gate and
 * starts sendPastGate, which validates, asks for the password, builds the arguments, sends and
 * closes the page on success. A user id among the route arguments selects one-to-one mode, which
 * changes validation, the displayed total and the destination. chooseRecipient separately fills in
 * the person an exclusive packet is meant for.
 */
#include "app/views/chat/red/controller/red_packet_controller.h"

#include <QVariantHash>
#include <QVariantMap>
#include <QWidget>

#include "app/api/api_red.h"
#include "app/desktop/desktop_payment.h"
#include "app/http/base_response.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/money.h"
#include "app/utils/utils.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/red/red_envelope_select_result.h"
#include "app/views/chat/red/view/dialog_payment_password.h"
#include "l10n/s.h"

namespace {

// Reads one value from the route arguments. Any type other than the two Qt maps gives none, as
// does a missing or null value, so callers need not tell these cases apart.
std::optional<QString> redRouteText(const std::optional<QVariant> &arguments, const QString &key)
{
    if (!arguments)
        return std::nullopt;
    QVariant value;
    if (arguments->metaType() == QMetaType::fromType<QVariantMap>())
        value = arguments->toMap().value(key);
    else if (arguments->metaType() == QMetaType::fromType<QVariantHash>())
        value = arguments->toHash().value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// Accepts just the ASCII digits 0 to 9; QChar's own digit test would let other scripts' digits
// through. Empty text is refused.
bool redAllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A count as typed: a whole, non-negative number, else none.
std::optional<Money> redCount(const QString &text)
{
    const std::optional<Money> n = Money::parse(text);
    if (!n || !n->isWhole() || n->isNegative())
        return std::nullopt;
    return n;
}

// Gives 0 when the stored member count is absent or no number; validationError takes that as
// unknown and skips the member limit.
std::int64_t redMemberCount(const QString &groupId)
{
    const GroupInfoEntity group = GroupVm::instance().queryGroupInfoEntity(groupId);
    bool ok = false;
    const qlonglong n = group.g_member_count.value_or(QString()).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

RedPacketController::RedPacketController(const std::optional<QVariant> &arguments, QWidget *page)
    : QObject(page), m_userId(redRouteText(arguments, QStringLiteral("userId"))),
      m_groupId(redRouteText(arguments, QStringLiteral("groupId")))
{
    // One-to-one packets start as normal, group packets as lucky.
    m_kind = hasUserId() ? normal : lucky;
}

QStringList RedPacketController::kindLabels()
{
    const S *s = S::current();
    return {s->z_send_red_type_1(), s->z_send_red_type_2(), s->z_send_red_type_3()};
}

QString RedPacketController::defaultGreeting()
{
    return S::current()->z_send_red_tip_3();
}

bool RedPacketController::hasUserId() const
{
    return !Utils::isEmpty(m_userId);
}

bool RedPacketController::hasGroupId() const
{
    return !Utils::isEmpty(m_groupId);
}

QWidget *RedPacketController::page() const
{
    return qobject_cast<QWidget *>(parent());
}

void RedPacketController::setKindIndex(int kind)
{
    // m_kind indexes the code table in sendArguments, so a value outside the three kinds must not
    // get in.
    if (kind < lucky || kind > exclusive || kind == m_kind)
        return;
    m_kind = kind;
    emit changed();
}

void RedPacketController::setAmount(const QString &text)
{
    if (text == m_amount)
        return;
    m_amount = text;
    emit changed();
}

void RedPacketController::setCount(const QString &text)
{
    if (text == m_count)
        return;
    m_count = text;
    emit changed();
}

void RedPacketController::setGreeting(const QString &text)
{
    // Unlike the other setters this one emits nothing; no text computed here for display depends
    // on the greeting.
    m_greeting = text;
}

void RedPacketController::setRecipient(const RedEnvelopeSelectResult &pick)
{
    m_recipientName = pick.nicknameInGroup;
    m_recipientUserId = pick.userId;
    emit changed();
}

QString RedPacketController::totalText() const
{
    if (m_amount.isEmpty())
        return QStringLiteral("0.00");
    if (hasUserId())
        return m_amount;
    const std::optional<Money> amount = Money::parse(m_amount);
    // For a normal packet the amount is per part, so 2.50 with a count of 4 shows 10.00. An empty
    // or invalid count is taken as zero and shows 0.00. For the other group kinds the typed amount
    // already is the total.
    if (m_kind == normal) {
        const Money count = redCount(m_count).value_or(Money());
        return amount.value_or(Money()).times(count).value_or(Money()).fixed2();
    }
    return amount ? amount->fixed2() : m_amount;
}

void RedPacketController::sendRedPacket()
{
    if (!DesktopPayment::allow(page()))
        return;
    startDetached(sendPastGate(), "RedPacketController: send");
}

QString RedPacketController::validationError() const
{
    const S *s = S::current();
    const std::optional<Money> amount = Money::parse(m_amount);
    // The smallest amount that may be sent is 0.01.
    const Money cent = *Money::fromUnits(1, 2);
    if (!amount || *amount < cent)
        return s->z_send_red_tip_13();
    if (hasUserId())
        return QString();
    // An exclusive packet needs a recipient but no count, since sendArguments always sends it as
    // one part.
    if (m_kind == exclusive)
        return m_recipientName.isEmpty() ? s->z_send_red_tip_15() : QString();
    const std::optional<Money> count = redCount(m_count);
    // "00" is as empty as "0": a packet split into no parts.
    if (m_count.isEmpty() || (count && count->isZero()))
        return s->z_send_red_tip_9();
    const std::int64_t members = redMemberCount(m_groupId.value_or(QString()));
    // Only a count too long for any number fails to read here; it is above every member count.
    if (members > 0 && redAllDigits(m_count) && (!count || *count > Money::fromInteger(members)))
        return s->z_send_red_tip_17();
    if (!count)
        return s->z_send_red_tip_9();
    return QString();
}

QString RedPacketController::payAmount() const
{
    if (m_kind != normal)
        return m_amount;
    const std::optional<Money> amount = Money::parse(m_amount);
    // An empty count stands for one part, matching the "1" that sendArguments sends. A one-to-one
    // packet of "5" therefore becomes "5.0".
    const std::optional<Money> count = m_count.isEmpty() ? Money::fromInteger(1) : redCount(m_count);
    if (!amount || !count)
        return m_amount;
    const std::optional<Money> product = amount->times(*count);
    // When no product can be formed, the amount goes out as typed.
    if (!product)
        return m_amount;
    // 2.50 times 4 gives "10.0", while 1.25 times 3 stays "3.75".
    return product->plainText() + (product->isWhole() ? QStringLiteral(".0") : QString());
}

RedPacketSendArguments RedPacketController::sendArguments(const QString &password) const
{
    RedPacketSendArguments a;
    const bool oneToOne = hasUserId();
    a.destType = oneToOne ? QStringLiteral("1") : QStringLiteral("2");
    a.destId = oneToOne ? *m_userId : m_groupId.value_or(QString());
    // The recipient is kept when the kind changes, so it has to be left out here for the other
    // kinds.
    a.exclusiveUid = m_kind == exclusive ? m_recipientUserId : QString();
    a.count = m_kind == exclusive || m_count.isEmpty() ? QStringLiteral("1") : m_count;
    a.password = password;
    a.amount = payAmount();
    a.greeting = m_greeting.isEmpty() ? defaultGreeting() : m_greeting;
    // Ordered by the Kind enum, whose values differ from the service's codes: lucky is 0 but sends
    // "2". Reordering the enum means reordering this table.
    static const char *const kCodes[] = {"2", "1", "3"};
    a.kind = QString::fromLatin1(kCodes[m_kind]);
    return a;
}

QCoro::Task<void> RedPacketController::sendPastGate()
{
    if (m_sending)
        co_return;
    const QString refusal = validationError();
    if (!refusal.isEmpty()) {
        IMToast::showDetached(refusal);
        co_return;
    }
    // Set after validation, so a refused input leaves no flag behind, and before the first wait,
    // so a second tap during the password dialog is turned away. Each path on which the controller
    // survives clears it again.
    m_sending = true;
    QPointer<RedPacketController> self(this);
    auto asking = DialogPaymentPassword::ask(page(), payAmount());
    const std::optional<QString> password = co_await std::move(asking);
    // The controller is the page's child, so closing the page during the wait destroys it; the
    // members must not be touched then.
    if (!self)
        co_return;
    if (!password) {
        m_sending = false;
        co_return;
    }
    const RedPacketSendArguments a = sendArguments(*password);
    auto sending = ApiRed::instance().redEnvelopeAdd(a.destType, a.destId, a.exclusiveUid, a.count,
                                                     a.password, a.amount, a.greeting, a.kind);
    const BaseResponse reply = co_await std::move(sending);
    if (!self)
        co_return;
    m_sending = false;
    applySendReply(reply);
}

bool RedPacketController::applySendReply(const BaseResponse &reply)
{
    // A refused send leaves the page open with its inputs, ready for another try.
    if (!reply.isSuccess())
        return false;
    QWidget *p = page();
    Navigator *navigator = p ? Navigator::maybeOf(p) : nullptr;
    return navigator && navigator->removeRoute(p);
}

QCoro::Task<void> RedPacketController::chooseRecipient()
{
    QPointer<RedPacketController> self(this);
    Navigator *navigator = page() ? Navigator::of(page()) : nullptr;
    if (!navigator)
        co_return;
    MemberGroupArguments arguments;
    arguments.useType = MemberGroupArguments::redPacketClaimer;
    arguments.gId = m_groupId.value_or(QString());
    const QString route = QStringLiteral("/memberGroup");
    auto picking = navigator->pushNamed(route, QVariant::fromValue(arguments));
    const std::optional<QVariant> picked = co_await std::move(picking);
    // A dismissed picker or a result of another type leaves the earlier recipient in place.
    if (!self || !picked || picked->metaType() != QMetaType::fromType<RedEnvelopeSelectResult>())
        co_return;
    setRecipient(picked->value<RedEnvelopeSelectResult>());
}
