#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class VipBadge;

// A user name followed by the animated VIP badge of the user's level ("1", "2" or "3"; anything else shows
// no badge). With a badge the name is red.
class NameBadge : public QWidget {
    Q_OBJECT
public:
    NameBadge(const QString &level, const QString &name, double fontSize, const QColor &color,
              QWidget *parent = nullptr);

    static constexpr int kBadgeWidth = 35;
    static constexpr int kBadgeGap = 5;

    QLabel *nameLabel() const { return m_name; }
    // nullptr when no badge is shown.
    VipBadge *badge() const { return m_badge; }
    QColor nameColor() const { return m_color; }

private:
    QLabel *m_name = nullptr;
    VipBadge *m_badge = nullptr;
    QColor m_color;
};
