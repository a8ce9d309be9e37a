#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "app/views/meeting/call_entity.h"

class Navigator;
class QLabel;
class QToolButton;
class ScreenWakeLock;
class VideoView;

// The screen of a one-to-one call, for the caller and the callee, voice and video alike: a view of the call
// view-model, redrawn whenever it changes. From bottom to top: the videos of a video call, the peer's
// avatar and name, the bars with the status, the controls, the minimise control and the clock, and the
// reconnect note. Creating it starts its call (or, without a record, shows the running one); while it is up
// the display is kept awake. The user's back action never closes it: it ends the call instead. Leaving the
// screen other than by minimising ends its call, and a call that ends elsewhere takes the screen away.
class VideoChatView : public QWidget {
    Q_OBJECT
public:
    // What the screen tells the desktop while it keeps the display on.
    static QString wakeLockReason();

    // `call` none reopens the running call.
    explicit VideoChatView(std::optional<CallEntity> call, bool isCaller, QWidget *parent = nullptr);
    ~VideoChatView() override;

    // Shows `screen` in the window's call host, else on the root navigator, and follows that navigator. A
    // screen with nowhere to go is dropped (its call with it).
    static void showInCallHost(VideoChatView *screen);

    // Binds the screen to `navigator`: the call's route, the back action refused (it hangs up instead), and
    // the call ended as the screen leaves the stack (popped, removed) rather than when the page is deleted
    // after its closing transition. Without it the call ends with the page.
    void followNavigator(Navigator *navigator);

    // The user ends the call (hang-up, cancel, refuse, back); once per screen, and only while its call runs.
    QCoro::Task<void> finishCall();
    // The minimise control: the call goes on in the floating window and the screen leaves.
    void minimizeScreen();

    // The other party's name ("" when the record has none).
    QString peerName() const;
    // The status line for where the call stands before it connects.
    QString statusText() const;

    // A control as the user sees it.
    struct Control {
        QString name;
        QString text;
        bool enabled = false;
        bool operator==(const Control &) const = default;
    };
    // The controls shown now, row by row (the minimise control first while the bars show).
    QList<Control> visibleControls() const;
    // The texts shown now, top to bottom (the clock, the reconnect note, the name, the status line).
    QStringList visibleTexts() const;

    QLabel *nameLabel() const { return m_name; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *clockLabel() const { return m_clock; }
    QLabel *reconnectLabel() const { return m_reconnect; }
    QWidget *centreBlock() const { return m_centre; }
    QWidget *topBar() const { return m_topBar; }
    QWidget *bottomBar() const { return m_bottomBar; }
    QWidget *videoLayer() const { return m_videoLayer; }
    VideoView *fullView() const { return m_fullView; }
    VideoView *smallView() const { return m_smallView; }
    QToolButton *control(const QString &name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void refresh();
    void placeLayers();
    QToolButton *addControl(const QString &name, QWidget *row);
    // Whether the view-model's running call is the one this screen shows.
    bool showsRunningCall() const;
    void leave();
    void leaveAfterCallEnded();

    std::optional<CallEntity> m_call;
    // The screen has left or its call has ended: nothing more to end.
    bool m_ended = false;
    bool m_finished = false;
    bool m_pressed = false;
    std::unique_ptr<ScreenWakeLock> m_wakeLock;

    QWidget *m_videoLayer = nullptr;
    VideoView *m_fullView = nullptr;
    VideoView *m_smallView = nullptr;
    QWidget *m_chrome = nullptr;
    QWidget *m_topBar = nullptr;
    QLabel *m_clock = nullptr;
    QLabel *m_reconnect = nullptr;
    QWidget *m_centre = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_bottomBar = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_videoRow = nullptr;
    QList<QToolButton *> m_controls;
};
