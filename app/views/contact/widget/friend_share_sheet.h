#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// The low panel that shares something with a friend: "分享至" with a close cross, then a strip of the
// friends the friend list held when the panel opened, in its order (avatar and a name cut to four
// characters). What a tap on a friend does is the subclass's.
class FriendShareSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 53;

    // `namePrefix` names the panel's parts for lookups: "<prefix>Close", "<prefix>Name".
    FriendShareSheet(int height, const QString &namePrefix, QWidget *parent = nullptr);

    // One cell per friend, in the list's order.
    const QList<QWidget *> &friendCells() const { return m_cells; }
    QLabel *nameOf(int index) const;
    QString uidOf(int index) const
    {
        return index >= 0 && index < m_friends.size() ? m_friends.at(index).uid : QString();
    }
    QString nicknameOf(int index) const
    {
        return index >= 0 && index < m_friends.size() ? m_friends.at(index).nickname : QString();
    }
    int friendCount() const { return int(m_friends.size()); }
    QToolButton *closeButton() const { return m_close; }

    // Takes the panel off its navigator.
    void closeSheet();

protected:
    // A tap on friend `index`.
    virtual void friendTapped(int index) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Friend {
        QString uid;
        QString nickname;
    };

    QString m_namePrefix;
    QList<Friend> m_friends;
    QList<QWidget *> m_cells;
    QToolButton *m_close = nullptr;
};
