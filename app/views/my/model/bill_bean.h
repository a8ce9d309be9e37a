#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One cash movement of the bills: every field the text form of what the service sent, "" for a missing or
// null value.
struct BillItem {
    QString id;
    QString targetUid;
    QString title;
    QString amount;
    QString date;
    QString balance;
    QString incomeBalance;
    QString priceType;
    QString type;
    QString fee;

    static BillItem fromJson(const Json &object);
    // The fields in their order, every value a text.
    Json toJson() const;
    bool operator==(const BillItem &) const = default;
};

// One page of cash movements: the month's income and expense totals, its date and its rows.
struct BillBean {
    QString in;
    QString out;
    QString date;
    QList<BillItem> list;

    // Fails only when "list" is there and not an array; a missing or null list is empty, an element that is
    // not an object an empty row.
    static std::optional<BillBean> fromJson(const Json &object, QString *error = nullptr);
    Json toJson() const;
};
