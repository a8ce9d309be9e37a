#pragma once

#include <cstdint>

#include "app/components/placeholder_page.h"

// The chat groups linked to one circle, for members (`manage` off) or its managers. It stands in until
// circle management is built and keeps what it was opened with.
class CircleLeaderAddGroupView : public PlaceholderPage {
    Q_OBJECT
public:
    CircleLeaderAddGroupView(std::int64_t circleId, bool manage, QWidget *parent = nullptr);

    std::int64_t circleId() const { return m_circleId; }
    bool manage() const { return m_manage; }

private:
    std::int64_t m_circleId;
    bool m_manage;
};
