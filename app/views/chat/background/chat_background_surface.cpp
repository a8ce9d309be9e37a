/*
 * Paints the published background picture behind a chat's content. The path notifier's signal
 * schedules a repaint; paintEvent() checks the file and asks scaledPicture() for a pixmap in
 * device pixels, cut to the part coverSource() picks. The pixmap stays cached between paints
 * together with the path, file stamp and size it was made for.
 */
#include "app/views/chat/background/chat_background_surface.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "app/utils/detached_task.h"
#include "app/views/chat/background/chat_background_path_notifier.h"
#include "app/views/chat/background/chat_background_store.h"

ChatBackgroundSurface::ChatBackgroundSurface(QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("ChatBackgroundSurface"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_content)
        layout->addWidget(m_content);

    connect(&ChatBackgroundStore::pathNotifier(), &ChatBackgroundPathNotifier::changed, this,
            qOverload<>(&QWidget::update));
    ChatBackgroundStore::followSignedInUser();
    // A new process (or another user) has nothing published yet: without this the picture would wait for
    // the background page to be opened.
    if (ChatBackgroundStore::loadedUid() != ChatBackgroundStore::currentUid())
        startDetached(ChatBackgroundStore::load(), "ChatBackgroundSurface: load the background");
}

QRectF ChatBackgroundSurface::coverSource(const QSize &imageSize, const QSizeF &areaSize)
{
    // An empty size would lead to a division by zero below.
    if (imageSize.isEmpty() || areaSize.isEmpty())
        return {};
    // The larger ratio makes the picture fill both directions. An 800 by 600 image on a 300 by 600
    // area has the ratios 0.375 and 1, so the scale is 1 and the shown part is 300 by 600,
    // starting at x = 250, y = 0.
    const qreal scale =
        std::max(areaSize.width() / imageSize.width(), areaSize.height() / imageSize.height());
    const QSizeF shown(areaSize.width() / scale, areaSize.height() / scale);
    return QRectF(QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2),
                  shown);
}

const QPixmap *ChatBackgroundSurface::scaledPicture(const QString &path)
{
    const QFileInfo info(path);
    // Time and length are folded into one number, so a file rewritten under the same path is
    // normally decoded again.
    const qint64 stamp = info.lastModified().toMSecsSinceEpoch() ^ info.size();
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(std::lround(width() * dpr), std::lround(height() * dpr));
    if (path == m_cachedPath && stamp == m_cachedStamp && pixels == m_cachedSize)
        return m_cached.isNull() ? nullptr : &m_cached;
    // The key is stored before decoding, so an unreadable file is tried once and then answered
    // with null until the key changes.
    m_cachedPath = path;
    m_cachedStamp = stamp;
    m_cachedSize = pixels;
    m_cached = QPixmap();

    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() || pixels.isEmpty())
        return nullptr;
    const QRectF source = coverSource(image.size(), QSizeF(pixels));
    const QImage cropped = image.copy(source.toAlignedRect());
    m_cached = QPixmap::fromImage(cropped.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_cached.setDevicePixelRatio(dpr);
    return &m_cached;
}

void ChatBackgroundSurface::paintEvent(QPaintEvent *)
{
    m_paintedPath.clear();
    const std::optional<QString> &path = ChatBackgroundStore::pathNotifier().value();
    // Checked at every paint: a picture deleted behind the app's back simply stops showing.
    if (!path || !QFileInfo(*path).isFile())
        return;
    const QPixmap *picture = scaledPicture(*path);
    if (!picture)
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), *picture);
    m_paintedPath = *path;
}
