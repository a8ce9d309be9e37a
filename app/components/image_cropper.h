#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// Shows a picture fitted into the widget with a movable, resizable crop frame over it (no fixed
// aspect ratio). The frame starts at 80 % of the picture, centred.
class ImageCropper : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumCropSide = 16; // in picture pixels

    explicit ImageCropper(QWidget *parent = nullptr);

    // Decodes `bytes`; false (and an empty cropper) when they are not a picture.
    bool setImageData(const QByteArray &bytes);
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }

    // The frame in picture pixels.
    QRect cropRect() const { return m_crop; }
    void setCropRect(const QRect &rect);

    // Where the picture is drawn, in widget coordinates.
    QRectF imageArea() const;

signals:
    void cropRectChanged(const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Drag { none, move, topLeft, topRight, bottomLeft, bottomRight };

    QRectF cropOnScreen() const;
    QPointF toImage(const QPointF &widgetPoint) const;
    Drag hitTest(const QPointF &p) const;

    QImage m_image;
    QRect m_crop;
    Drag m_drag = Drag::none;
    QPointF m_dragStart;
    QRect m_cropAtDragStart;
};
