#pragma once

#include <QString>
#include <QWidget>

class CachedNetworkImage;
class QPainter;
class QRect;

// A group's avatar by group id: the group's picture from the image host, with the drawn default group
// avatar while it loads, when it fails and for an empty id. Corners of radius 6, like user avatars.
class HttpGroupHeaderNetWorkImage : public QWidget {
    Q_OBJECT
public:
    // `updateTime` is accepted for the callers that have it; the address does not depend on it.
    HttpGroupHeaderNetWorkImage(const QString &groupId, const QString &updateTime, double width,
                                double height, QWidget *parent = nullptr);

    // The address the avatar is fetched from; empty for the default avatar.
    QString avatarAddress() const;
    CachedNetworkImage *avatarView() const { return m_avatar; }

    // Paints the default group avatar over `box`, clipped to the rounded corners.
    static void paintDefault(QPainter &painter, const QRect &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_groupId;
    CachedNetworkImage *m_avatar = nullptr;
};
