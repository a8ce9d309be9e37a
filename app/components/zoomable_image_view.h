#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

// One picture of the image viewer: opens fitted inside the view, zooms (wheel, +/-) up to twice the scale
// at which it covers the view, can be dragged while zoomed. A click without a drag reports `tapped`.
class ZoomableImageView : public QWidget {
    Q_OBJECT
public:
    // `source` is a network address (loaded through the image cache, as a CDN rendition of at most 2048
    // wide at quality 82) or a local file path.
    explicit ZoomableImageView(const QString &source, bool allowBelowFit, QWidget *parent = nullptr);

    QString source() const { return m_source; }
    // The address actually loaded (empty for local files).
    QString requestedUrl() const { return m_requested; }
    bool isLoaded() const { return !m_image.isNull(); }
    bool hasFailed() const { return m_failed; }

    qreal fitScale() const;
    qreal coverScale() const;
    qreal minScale() const;
    qreal maxScale() const;
    qreal scale() const { return m_scale; }
    // Clamped to minScale..maxScale.
    void setScale(qreal scale);

signals:
    void tapped();
    // A horizontal drag while not zoomed in: +1 towards the next picture, -1 towards the previous one.
    void swiped(int direction);
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setImage(const QImage &image);

    QString m_source;
    QString m_requested;
    QImage m_image;
    bool m_failed = false;
    bool m_allowBelowFit;
    bool m_userZoomed = false;
    qreal m_scale = 1;
    QPointF m_offset;
    QPointF m_pressPos;
    QPointF m_pressOffset;
    bool m_dragged = false;
    bool m_pressed = false;
};
