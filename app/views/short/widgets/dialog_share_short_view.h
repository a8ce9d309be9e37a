#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/views/short/entity/short_home_list_detail_entity.h"

class QLabel;
class QToolButton;

// The low panel that shares a drama to a friend as a chat card: "分享至" with a close cross, then a strip
// of the friends the friend list held when the panel opened, in its order (avatar and a name cut to four
// characters). A tap sends the drama's card to that friend; only a card the connection took says "操作成功"
// and closes the panel, anything else leaves it open.
class DialogShareShortView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 180;
    static constexpr int kAvatarSize = 53;
    static constexpr std::int64_t kDramaCardType = 18;

    explicit DialogShareShortView(ShortHomeListDetailEntity drama, QWidget *parent = nullptr);

    // One cell per friend, in the list's order.
    const QList<QWidget *> &friendCells() const { return m_cells; }
    QLabel *nameOf(int index) const;
    QString uidOf(int index) const
    {
        return index >= 0 && index < m_friends.size() ? m_friends.at(index).uid : QString();
    }
    QToolButton *closeButton() const { return m_close; }

    // Sends the card to friend `index`; answers whether the connection took it. A send while one runs does
    // nothing and answers false.
    QCoro::Task<bool> shareTo(int index);
    // Takes the panel off its navigator.
    void closeSheet();

signals:
    // A share attempt ended.
    void shareFinished(bool sent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Friend {
        QString uid;
        QString nickname;
    };

    ShortHomeListDetailEntity m_drama;
    QList<Friend> m_friends;
    QList<QWidget *> m_cells;
    QToolButton *m_close = nullptr;
    bool m_sending = false;
};
