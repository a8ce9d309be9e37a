#pragma once

#include <QString>
#include <QVector>

class PayMessageEntity;

// The label and value rows of a pay notice, shared by its card in the chat and its bottom sheet.
namespace pay_notice {

struct Row {
    QString label; // empty for the unlabelled lines of a general notice
    QString value;
    bool operator==(const Row &) const = default;
};

// The rows of the notice's kind in their order; rows whose value is empty are left out.
QVector<Row> detailRows(const PayMessageEntity &entity);

// The refund's arrival time: empty stays empty, text that is no whole number stays as it is, epoch
// milliseconds become the local "yyyy-MM-dd HH:mm:ss" (a number outside the years 1 to 9999 stays as it is).
QString formatPayTime(const QString &text);

} // namespace pay_notice
