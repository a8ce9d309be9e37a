#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The app's confirmation dialog: an optional title, a message, "取消" and "确定".
// "取消" closes it. "确定" runs the action, which answers whether the dialog closes: a refused request
// answers false and leaves it open for another try or "取消". While an action runs, further "确定" clicks
// are ignored, so one confirmation sends one request.
class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    // Answers true to close the dialog. It may be asynchronous; it is kept alive until it has answered,
    // even when the dialog is closed meanwhile.
    using Action = std::function<QCoro::Task<bool>()>;

    static constexpr int kWidth = 300;
    static constexpr int kButtonHeight = 48;

    explicit ConfirmDialog(const QString &message, Action action, QWidget *parent = nullptr);

    // Opens `dialog` for `context`: on the navigator of the detail pane when `context` lies in one, else on
    // the root navigator. Completes when the dialog leaves.
    static QCoro::Task<void> show(QWidget *context, ConfirmDialog *dialog);
    // The same for a new dialog with `message` and `action`; answers the dialog (owned by the navigator;
    // null when there was no navigator to show it on).
    static QPointer<ConfirmDialog> open(QWidget *context, const QString &message, Action action);

    // An empty title shows none (the default).
    void setTitle(const QString &title);

    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    // Whether the action of a "确定" is still running.
    bool isRunning() const { return m_running; }

    // Takes the dialog off its navigator (nothing when it is on none).
    void dismiss();

    QSize sizeHint() const override;

signals:
    // The action answered; `closed` tells whether it closed the dialog.
    void actionFinished(bool closed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void confirm();

    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    Action m_action;
    bool m_running = false;
};
