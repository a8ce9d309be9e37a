#pragma once

#include <cstdint>

#include "app/components/placeholder_page.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"

// The page of one circle post. It stands in until circles are built and keeps the post it was opened for.
class CircleDetailsImage : public PlaceholderPage {
    Q_OBJECT
public:
    CircleDetailsImage(std::int64_t id, DynamicsDetailEntity record, QWidget *parent = nullptr);

    std::int64_t id() const { return m_id; }
    const DynamicsDetailEntity &record() const { return m_record; }

private:
    std::int64_t m_id;
    DynamicsDetailEntity m_record;
};
