#pragma once

#include <QString>

#include <cstdint>

#include "app/components/placeholder_page.h"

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

// The circle's members and their bans.
class CircleLeaderAdminPeopleView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CircleLeaderAdminPeopleView(std::int64_t circleId, QWidget *parent = nullptr);
    std::int64_t circleId() const { return m_circleId; }

private:
    std::int64_t m_circleId;
};

// The circle's sub-leaders.
class CircleLeaderAdminSetLittleView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CircleLeaderAdminSetLittleView(std::int64_t circleId, QWidget *parent = nullptr);
    std::int64_t circleId() const { return m_circleId; }

private:
    std::int64_t m_circleId;
};

// Which text of the circle an editor writes.
enum class EditType { description, profile, introduce };

// The editor of one of the circle's texts.
class CircleLeaderAdminEditView : public PlaceholderPage {
    Q_OBJECT
public:
    CircleLeaderAdminEditView(std::int64_t circleId, EditType type, QWidget *parent = nullptr);
    std::int64_t circleId() const { return m_circleId; }
    EditType type() const { return m_type; }
    static QString titleFor(EditType type);

private:
    std::int64_t m_circleId;
    EditType m_type;
};

// The editor of the circle's notice.
class CircleLeaderAdminNoticeView : public PlaceholderPage {
    Q_OBJECT
public:
    CircleLeaderAdminNoticeView(const QString &text, std::int64_t circleId, QWidget *parent = nullptr);
    std::int64_t circleId() const { return m_circleId; }

private:
    std::int64_t m_circleId;
};
