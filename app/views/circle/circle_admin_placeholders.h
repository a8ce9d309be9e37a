#pragma once

#include <QString>

#include <cstdint>

#include "app/components/placeholder_page.h"
#include "app/views/circle/circle_admin_text_editor.h"

// The management pages the hub opens that stand in until they are built; each keeps what it was opened
// with.

// The circle's posts as its managers see them.
class CircleLeaderAdminPostView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CircleLeaderAdminPostView(std::int64_t circleId, QWidget *parent = nullptr);
    std::int64_t circleId() const { return m_circleId; }

private:
    std::int64_t m_circleId;
};
