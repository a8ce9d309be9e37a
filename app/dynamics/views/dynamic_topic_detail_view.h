#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

// The page of one topic. It stands in until the topic pages are built: titled with the topic's name, and
// keeping the name, id and post type it was opened with.
class DynamicTopicDetailView : public PlaceholderPage {
    Q_OBJECT
public:
    DynamicTopicDetailView(QString name, QString id, QString type, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    const QString &id() const { return m_id; }
    const QString &type() const { return m_type; }

private:
    QString m_name;
    QString m_id;
    QString m_type;
};
