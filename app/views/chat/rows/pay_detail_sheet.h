#pragma once

#include <QPoint>
#include <QWidget>

class PayMessageEntity;

// The bottom sheet of a pay notice: a handle, the title, the content and the notice's rows, no buttons. It
// closes on a tap outside it or when dragged down.
class PayDetailSheet : public QWidget {
    Q_OBJECT
public:
    // How far a drag must go down to close the sheet.
    static constexpr int kDragCloseDistance = 60;

    explicit PayDetailSheet(const PayMessageEntity &entity, QWidget *parent = nullptr);

    // Reads `body` and opens the sheet over the navigator nearest to `context`; a body that does not read
    // opens nothing.
    static void show(QWidget *context, const QString &body);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_pressAt;
    bool m_pressed = false;
};
