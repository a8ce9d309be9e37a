#pragma once

#include <QMetaType>

#include "app/components/placeholder_page.h"
#include "app/dynamics/entity/topic_entity.h"

Q_DECLARE_METATYPE(TopicEntity)

// The topic picker of the post editors, for notes (type 1) or circle posts (type 2). It stands in until the
// picker is built; the picker will close with the chosen TopicEntity, back closes with no result.
class TopicView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TopicView(int type, QWidget *parent = nullptr);

    int type() const { return m_type; }

private:
    int m_type = 1;
};
