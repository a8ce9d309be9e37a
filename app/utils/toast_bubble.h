#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

// The look shared by the app's toasts: white text on a black box at 60 % opacity with rounded corners,
// centred over its host and kept 16 px inside the host's edges. It never takes a click: everything
// passes through to what lies below.
class ToastBubble : public QWidget {
    Q_OBJECT
public:
    ToastBubble(QWidget *host, const QString &text);

    QString text() const;
    // Recentres over the host (follows the host's resizes by itself).
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label = nullptr;
};
