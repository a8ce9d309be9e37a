#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

// Puts a chat screen's message area over the user's chat background: `content` fills the surface and is
// drawn over the picture of ChatBackgroundStore's path notifier, scaled to cover the whole area (what does
// not fit is cropped evenly on both sides). Without a picture, or when its file is gone, only the content
// shows. The content must leave its background transparent for the picture to show through.
//
// The first surface loads the signed-in user's background and makes the store follow later sign-ins.
class ChatBackgroundSurface : public QWidget {
    Q_OBJECT
public:
    ChatBackgroundSurface(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The picture drawn at the last paint; empty when none was.
    QString paintedPath() const { return m_paintedPath; }

    // The part of an image of `imageSize` that covers an area of `areaSize` with its aspect kept.
    static QRectF coverSource(const QSize &imageSize, const QSizeF &areaSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The picture scaled for the current size, made again only when the path, file or size changes.
    const QPixmap *scaledPicture(const QString &path);

    QWidget *m_content = nullptr;
    QString m_paintedPath;
    QString m_cachedPath;
    qint64 m_cachedStamp = -1;
    QSize m_cachedSize;
    QPixmap m_cached;
};
