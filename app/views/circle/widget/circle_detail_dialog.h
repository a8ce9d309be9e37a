#pragma once

#include <QString>

#include <cstdint>

#include "app/views/circle/widget/circle_info_dialog.h"

struct TopicEntity;

// A circle's facts: created, profile, introduction, members and members active today.
class CircleDetailDialog : public CircleInfoDialog {
    Q_OBJECT
public:
    struct Facts {
        QString createTime;
        QString profile;
        QString introduce;
        std::int64_t memberCount = 0;
        std::int64_t todayActive = 0;
    };

    explicit CircleDetailDialog(const Facts &facts, QWidget *parent = nullptr);

    // From a circle record: absent texts empty, no subscribers 0, today's active members as a whole number
    // (an empty, "null" or non-numeric text 0).
    static Facts factsOf(const TopicEntity &circle);
    static std::int64_t todayActiveOf(const QString &text);

    // The value shown beside `label` ("成员数量：" and so on); empty for an unknown label.
    QString valueOf(const QString &label) const;

private:
    void addRow(const QString &label, const QString &value);

    QList<QPair<QString, QLabel *>> m_rows;
};
