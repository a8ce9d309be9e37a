#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class CirclePostDelegate;
class CircleVm;
class QHBoxLayout;
class QLabel;
class QPushButton;
class RefreshListView;

// One tab of the circle tab home: type 1 the following feed under the strip of the user's circles
// ("我的圈子"), type 2 the discover feed under the recommended circles ("精选圈子", with "全部" to the circle
// square). The header and the strip scroll with the feed's cards; an empty feed shows the no-data picture.
class CirclePage : public QWidget {
    Q_OBJECT
public:
    explicit CirclePage(int type, QWidget *parent = nullptr);

    CircleVm *vm() const { return m_vm; }
    RefreshListView *list() const { return m_list; }
    CirclePostDelegate *delegate() const { return m_delegate; }
    QLabel *titleLabel() const { return m_title; }
    // Null on the following tab.
    QPushButton *allLink() const { return m_all; }
    // The strip's tiles, in the strip's order.
    QList<QPushButton *> tiles() const { return m_tiles; }
    QWidget *emptyView() const { return m_empty; }

    // Gives `widget` the theme's card background and text colour (pages of cards around their list).
    static void useCardColours(QWidget *widget);

    // The follower text of a circle: "n人关注" (0 when the record has none).
    static QString followerText(std::optional<std::int64_t> subscribes);

    // How long the one position fix may take.
    static inline int positionTimeoutMs = 10000;

private:
    // The feed starts from the stored position, then asks for the current one once: with the location
    // permission and a fix, the position is stored and the feed starts again with it.
    QCoro::Task<void> start();
    QCoro::Task<void> takePosition();
    void rebuildStrip();
    void updateHeader();
    // Background and texts in the theme's colours (the cards paint their own).
    void applyTheme();

    int m_type;
    CircleVm *m_vm = nullptr;
    RefreshListView *m_list = nullptr;
    CirclePostDelegate *m_delegate = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_all = nullptr;
    QHBoxLayout *m_strip = nullptr;
    QList<QPushButton *> m_tiles;
    QWidget *m_empty = nullptr;
    QWidget *m_leading = nullptr;
};
