#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

// The chat settings of a one-to-one conversation (the peer's id). It stands in until its subsystem is built.
class ChatPeopleInfo : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ChatPeopleInfo(QString peerId, QWidget *parent = nullptr);

    const QString &peerId() const { return m_peerId; }

private:
    QString m_peerId;
};
