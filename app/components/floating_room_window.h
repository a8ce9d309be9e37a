#pragma once

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

// The small floating window of a call or a meeting that runs while its screen is closed: a white box with
// an icon above a short text, placed on a layer that covers the app window (the root overlay), above every
// page and dialog. It stays at its offset, kept inside the layer (and at least kBottomGap above its bottom
// edge) as the window is resized. Dragging it moves its picture with the pointer while its own place stays
// empty; the drop point, kept inside the same way, becomes its new offset. A click without a drag asks the
// owner to bring the screen back.
class FloatingRoomWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 64;
    static constexpr int kBottomGap = 100;
    static constexpr const char *kKeepClear = "floatingRoomKeepClear";

    // `iconPath` and `text` say what runs; the window puts itself on `layer` and shows.
    FloatingRoomWindow(QString iconPath, QString text, QWidget *layer);
    ~FloatingRoomWindow() override;

    // `offset` kept inside a layer of `area`: x in clearLeft … width − kSize, y in 0 … height − kSize −
    // kBottomGap.
    static QPointF clampOffset(QPointF offset, QSizeF area, qreal clearLeft = 0);
    // Marks a widget at the layer's left edge (the navigation rail with the user's avatar) that the window
    // never covers: it stays to the right of it.
    static void keepClear(QWidget *widget);
    // The x the window keeps right of on `layer`: past every visible marked widget at its left edge.
    static qreal clearLeft(const QWidget *layer);

    // The offset the window was given; it is placed at that offset kept inside its layer.
    QPointF offset() const { return m_offset; }
    void setOffset(QPointF offset);

    // The window's picture: a new box with its icon and text, as shown under the pointer while dragging.
    QWidget *contentBody(QWidget *parent = nullptr) const;
    // The picture that follows the pointer while a drag runs, else nullptr.
    QWidget *dragPicture() const { return m_dragPicture.data(); }
    QString iconPath() const { return m_iconPath; }
    QString text() const { return m_text; }

signals:
    void clicked();
    // A drag ended: the window is at `offset` now (kept inside its layer).
    void moved(QPointF offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();
    void endDrag();

    QString m_iconPath;
    QString m_text;
    QPointF m_offset;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_dragPicture;
    bool m_pressed = false;
    // Where in the box the pointer took it, and where the press was (in layer coordinates).
    QPointF m_grab;
    QPointF m_pressAt;
};
