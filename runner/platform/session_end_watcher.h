#pragma once

#include <QObject>

class QSocketNotifier;

// The end of the user's session reaches the program in two ways: as a signal (SIGTERM at log-out or
// shut-down, SIGHUP, SIGINT), whose handler only writes one byte to a pipe that the notifier turns into
// `sessionEnding` on the main thread; or as the application's quit request, which is how Qt passes on the
// session manager's "die". Either way the main window is destroyed (its tray icon, channel and app released
// in order) before the event loop ends, even while the window sits in the tray. One watcher per process.
class SessionEndWatcher : public QObject {
    Q_OBJECT
public:
    explicit SessionEndWatcher(QObject *parent = nullptr);
    ~SessionEndWatcher() override;

    bool isInstalled() const { return m_notifier != nullptr; }

    // The application's quit request, reported as this instead of a signal number.
    static constexpr int kQuitRequest = 0;

signals:
    void sessionEnding(int signalNumber);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
