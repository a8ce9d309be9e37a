#pragma once

#include "app/components/placeholder_page.h"
#include "app/dynamics/entity/topic_entity.h"

// The home page of one circle. It stands in until its subsystem is built and keeps the circle it was
// opened for.
class CircleSortHome : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CircleSortHome(TopicEntity topic, QWidget *parent = nullptr);

    const TopicEntity &topic() const { return m_topic; }

private:
    TopicEntity m_topic;
};
