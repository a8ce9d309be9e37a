#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

// The information page of a group (the group id). It stands in until its subsystem is built.
class ChatGroupInfo : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ChatGroupInfo(QString groupId, QWidget *parent = nullptr);

    const QString &groupId() const { return m_groupId; }

private:
    QString m_groupId;
};
