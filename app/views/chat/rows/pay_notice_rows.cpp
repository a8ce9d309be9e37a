/*
 * Turns the positional values of a pay notice into the lines shown for it. Value 0 picks one of
 * the fixed layouts, the values from index 3 on are paired with that layout's labels, and the time
 * of one layout passes through formatPayTime on the way.
 */
#include "app/views/chat/rows/pay_notice_rows.h"

#include <QDateTime>

#include "app/views/chat/entity/pay_message_entity.h"
#include "l10n/s.h"

QVector<pay_notice::Row> pay_notice::detailRows(const PayMessageEntity &e)
{
    QVector<Row> rows;
    auto add = [&rows](const QString &label, const QString &value) {
        if (!value.isEmpty())
            rows.push_back(Row{label, value});
    };
    const QString kind = e.value(0);
    if (kind == QLatin1String("3")) {
        add(S::current()->pay_notice_payee_account(), e.value(3));
        add(S::current()->pay_notice_refund_reason(), e.value(4));
        // Kind "3" is the one layout that formats its time; the times of kinds "5", "6" and "7"
        // are shown as the text they arrive in.
        add(S::current()->pay_notice_arrival_time(), formatPayTime(e.value(5)));
        add(S::current()->edit_friend_remark_title(), e.value(6));
    } else if (kind == QLatin1String("5")) {
        add(S::current()->pay_notice_payee_account(), e.value(3));
        add(S::current()->pay_notice_withdraw_time(), e.value(4));
        add(S::current()->pay_notice_expected_arrival(), e.value(5));
    } else if (kind == QLatin1String("6")) {
        add(S::current()->pay_notice_pay_method(), e.value(3));
        add(S::current()->pay_notice_buy_time(), e.value(4));
        add(S::current()->pay_notice_vip_type(), e.value(5));
        add(S::current()->pay_notice_vip_duration(), e.value(6));
        add(S::current()->edit_friend_remark_title(), e.value(7));
    } else if (kind == QLatin1String("7")) {
        add(S::current()->pay_notice_pay_method(), e.value(3));
        add(S::current()->pay_notice_buy_time(), e.value(4));
        add(S::current()->pay_notice_good_number(), e.value(5));
        add(S::current()->pay_notice_good_number_duration(), e.value(6));
        add(S::current()->edit_friend_remark_title(), e.value(7));
    } else {
        // Any kind not matched above ends here, an empty one included, so an unknown notice still
        // shows up to two lines.
        add(QString(), e.value(3));
        add(QString(), e.value(4));
    }
    return rows;
}

QString pay_notice::formatPayTime(const QString &text)
{
    if (text.isEmpty())
        return text;
    bool whole = false;
    // The flag turns false for text like "2024-01-01" and for numbers beyond 64 bits, and both are
    // then returned unchanged.
    const qlonglong ms = text.toLongLong(&whole);
    if (!whole)
        return text;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    // An invalid date counts as year 0, so the range check below rejects it too.
    const int year = at.isValid() ? at.date().year() : 0;
    if (year < 1 || year > 9999)
        return text;
    return QString::number(year) + at.toString(QStringLiteral("-MM-dd HH:mm:ss"));
}
