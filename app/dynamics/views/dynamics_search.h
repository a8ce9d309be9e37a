#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

// The search page of the posts area for one kind of result (`articleType`) within `topicId` (a circle, a
// topic or a person; empty for everything). It stands in until search is built and keeps what it was opened
// with.
class DynamicsSearch : public PlaceholderPage {
    Q_OBJECT
public:
    DynamicsSearch(int articleType, QString topicId, QWidget *parent = nullptr);

    int articleType() const { return m_articleType; }
    const QString &topicId() const { return m_topicId; }

private:
    int m_articleType;
    QString m_topicId;
};
