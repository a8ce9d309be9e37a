#include "app/views/chat/rows/pay_notice_rows.h"

#include <QDateTime>

#include "app/views/chat/entity/pay_message_entity.h"

QVector<pay_notice::Row> pay_notice::detailRows(const PayMessageEntity &e)
{
    QVector<Row> rows;
    auto add = [&rows](const QString &label, const QString &value) {
        if (!value.isEmpty())
            rows.push_back(Row{label, value});
    };
    const QString kind = e.value(0);
    if (kind == QLatin1String("3")) {
        add(QStringLiteral("收款账号"), e.value(3));
        add(QStringLiteral("退款原因"), e.value(4));
        add(QStringLiteral("到账时间"), formatPayTime(e.value(5)));
        add(QStringLiteral("备注"), e.value(6));
    } else if (kind == QLatin1String("5")) {
        add(QStringLiteral("收款账号"), e.value(3));
        add(QStringLiteral("提现时间"), e.value(4));
        add(QStringLiteral("预计到账时间"), e.value(5));
    } else if (kind == QLatin1String("6")) {
        add(QStringLiteral("付款方式"), e.value(3));
        add(QStringLiteral("购买时间"), e.value(4));
        add(QStringLiteral("会员类型"), e.value(5));
        add(QStringLiteral("会员时长"), e.value(6));
        add(QStringLiteral("备注"), e.value(7));
    } else if (kind == QLatin1String("7")) {
        add(QStringLiteral("付款方式"), e.value(3));
        add(QStringLiteral("购买时间"), e.value(4));
        add(QStringLiteral("靓号号码"), e.value(5));
        add(QStringLiteral("靓号时长"), e.value(6));
        add(QStringLiteral("备注"), e.value(7));
    } else {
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
    const qlonglong ms = text.toLongLong(&whole);
    if (!whole)
        return text;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    const int year = at.isValid() ? at.date().year() : 0;
    if (year < 1 || year > 9999)
        return text;
    return QString::number(year) + at.toString(QStringLiteral("-MM-dd HH:mm:ss"));
}
