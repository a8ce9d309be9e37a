#pragma once

#include <cstdint>

#include "app/components/placeholder_page.h"

// The management hub of one circle for its leader and sub-leaders. It stands in until circle management is
// built and keeps the circle it was opened for.
class CircleLeaderAdminView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CircleLeaderAdminView(std::int64_t circleId, QWidget *parent = nullptr);

    std::int64_t circleId() const { return m_circleId; }

private:
    std::int64_t m_circleId;
};
