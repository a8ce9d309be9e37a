/*
 * Holds the state of a two-tab yearly record of red packets and loads it one tab at a time. The
 * setters change the tab or year and emit changed but load nothing, so loadData has to be called
 * afterwards. Each tab keeps its own rows, while the count and total are shared and follow the
 * last answer taken in.
 */
#include "app/views/chat/red/controller/red_packer_record_controller.h"

#include <QPointer>

#include "app/api/api_red.h"
#include "app/http/base_response.h"
#include "app/views/chat/red/controller/red_detail_controller.h"
#include "app/views/chat/red/red_json_text.h"
#include "l10n/s.h"

RedPackerRecordController::RedPackerRecordController(QObject *parent) : QObject(parent) {}

QStringList RedPackerRecordController::tabLabels()
{
    const S *s = S::current();
    return {s->z_red_record_tip_1(), s->z_red_record_tip_2()};
}

void RedPackerRecordController::setTabIndex(int tab)
{
    if (tab != 0 && tab != 1)
        return;
    m_tab = tab;
    emit changed();
}

void RedPackerRecordController::setYear(const QString &year)
{
    m_year = year;
    emit changed();
}

QCoro::Task<bool> RedPackerRecordController::loadData()
{
    QPointer<RedPackerRecordController> self(this);
    // Tab and year are copied before the wait, to send the query and to recognise a stale answer
    // afterwards.
    const int tab = m_tab;
    const QString year = m_year;
    const QString uid = RedDetailController::_uid();
    auto querying = tab == 1 ? ApiRed::instance().redEnvelopeSendRedEnvelopeQuery(uid, year)
                             : ApiRed::instance().redEnvelopeRecordGetRedEnvelopeQuery(uid, year);
    const BaseResponse response = co_await std::move(querying);
    if (!self)
        co_return false;
    // The user moved on while it was asked: the answer belongs to a page no longer shown.
    if (tab != m_tab || year != m_year)
        co_return true;
    if (!response.isSuccess())
        co_return false;
    const Json data = red_json::replyData(response);
    std::optional<QueryRedDetailBean> bean;
    if (data.is_object())
        bean = QueryRedDetailBean::fromJson(data);
    // A successful reply whose data is no object still replaces the old state, with "0" for both
    // figures and no rows.
    m_count = bean && bean->num ? QString::number(*bean->num) : QStringLiteral("0");
    m_total = bean ? bean->totalPrice : QStringLiteral("0");
    (tab == 1 ? m_sent : m_received) = bean ? bean->list : QList<QueryRedDetailListDto>();
    emit changed();
    co_return true;
}
