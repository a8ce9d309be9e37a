/*
 * Loads one red packet's detail and turns it into the texts shown for it. getRedDetail queries the
 * service and hands a successful reply to takeDetail, which fills the packet, the claim list and
 * the user's own claim, then emits changed. getRedText and priceText are computed from that state
 * on each call and stay empty until a detail has been read.
 */
#include "app/views/chat/red/controller/red_detail_controller.h"

#include <QPointer>

#include "app/api/api_red.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/money.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/red/red_json_text.h"
#include "app/views/chat/red/red_packet_detail_view.h"
#include "l10n/s.h"

namespace {

// An amount as a number: "0" when absent, 0 when it is no number.
Money redDetailAmount(const std::optional<QString> &text)
{
    return Money::parse(text.value_or(QStringLiteral("0"))).value_or(Money());
}

} // namespace

RedDetailController::RedDetailController(const RedPacketArguments &arguments, QObject *parent)
    : QObject(parent), m_avatar(arguments.avatar), m_name(arguments.name), m_id(arguments.id)
{
    // An explicit id wins; the id in the passed model is the fallback.
    if (!m_id && arguments.model)
        m_id = arguments.model->id;
}

QString RedDetailController::_uid()
{
    return UserInfoVm::instance().currentUser().user_uid.value_or(QString());
}

QCoro::Task<void> RedDetailController::getRedDetail()
{
    if (!m_id)
        co_return;
    // The controller may be destroyed while the reply is awaited, so no member is touched before
    // this pointer is checked.
    QPointer<RedDetailController> self(this);
    // Kept across the wait, so the claims are matched against the user the query was made for.
    const QString uid = _uid();
    auto querying = ApiRed::instance().redEnvelopeQueryInfo(*m_id, uid);
    const BaseResponse response = co_await std::move(querying);
    if (!self || !response.isSuccess())
        co_return;
    takeDetail(red_json::replyData(response), uid);
}

void RedDetailController::takeDetail(const Json &data, const QString &uid)
{
    if (!data.is_object())
        return;
    try {
        m_detail = RedPacketDetailModel::fromJson(data);
        RedPacketDetailModel &detail = *m_detail;
        // Derives the claimed number when the reply leaves it out: 10 in total with 3 remaining
        // gives 7.
        if (!detail.useNum && detail.totalCount && detail.remainingCount)
            detail.useNum = *detail.totalCount - *detail.remainingCount;
        const auto list = data.find(red_json::firstPresent(data, {"list", "recordList", "grabList"}));
        if (list != data.end() && list->is_array() && !list->empty()) {
            // Filled apart from m_records, so a malformed element that throws midway leaves the
            // previous list whole.
            QList<RedGrabListModel> records;
            records.reserve(qsizetype(list->size()));
            for (const Json &element : *list)
                records << RedGrabListModel::fromJson(element);
            m_records = std::move(records);
        }
        findMyRecord(uid);
        // The best claim is settled once nothing remains. An absent remainingCount does not equal
        // 0, so no marks are set then.
        if (detail.remainingCount == 0 && !m_records.isEmpty()) {
            markBestLuck();
            // m_myRecord is a copy taken before the marks were set, so it has to be fetched again
            // to carry its own.
            findMyRecord(uid);
        }
        // Last resort, after the reply's own number and the subtraction above: the number of
        // claims listed.
        if (!detail.useNum && !m_records.isEmpty())
            detail.useNum = m_records.size();
    } catch (const ChatJsonError &) {
        // The reply's shape is not what the packet's records allow: what was read so far stays.
    }
    emit changed();
}

void RedDetailController::findMyRecord(const QString &uid)
{
    m_myRecord.reset();
    for (const RedGrabListModel &r : std::as_const(m_records)) {
        if (r.receiverId.value_or(QString()) == uid) {
            m_myRecord = r;
            return;
        }
    }
}

void RedDetailController::markBestLuck()
{
    // Needs a non-empty list, which takeDetail checks before calling. Ties share the mark: of
    // 5.20, 5.20 and 1.00, the first two become lucky.
    Money largest = redDetailAmount(m_records.first().amount);
    for (const RedGrabListModel &r : std::as_const(m_records))
        largest = std::max(largest, redDetailAmount(r.amount));
    for (RedGrabListModel &r : m_records)
        r.lucky = redDetailAmount(r.amount) == largest;
}

QString RedDetailController::getRedText() const
{
    if (!m_detail)
        return QString();
    const std::int64_t total = m_detail->totalCount.value_or(0);
    const std::int64_t used = m_detail->useNum.value_or(total - m_detail->remainingCount.value_or(0));
    const QString head = S::current()->red_taken_count(QString::number(used), QString::number(total));
    // An absent or unreadable remaining amount counts as zero and so reads as all taken.
    if (redDetailAmount(m_detail->remainingAmount) <= Money())
        return head + S::current()->red_all_taken_suffix();
    return head + S::current()->red_remaining_suffix(m_detail->remainingAmount.value_or(QStringLiteral("0")));
}

QString RedDetailController::priceText() const
{
    if (!m_detail)
        return QString();
    QString amount;
    // The own claim comes first, so a sender who also claimed sees the claimed amount and not the
    // packet's total.
    if (m_myRecord)
        amount = m_myRecord->amount.value_or(QString());
    else if (m_detail->senderId.value_or(QString()) == _uid())
        amount = m_detail->totalAmount.value_or(QString());
    else
        return S::current()->red_all_taken();
    return amount.isEmpty() ? QString() : amount + S::current()->z_red_detail_tip_4();
}
