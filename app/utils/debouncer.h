#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Runs an action once its input has been still for a while: every poke() restarts the wait, so a burst of
// pokes (a query typed key by key) runs the action once, after the last of them. The wait runs on ui_clock
// (tests move it by hand); the action never runs after the debouncer is gone.
class Debouncer : public QObject {
    Q_OBJECT
public:
    Debouncer(std::chrono::milliseconds delay, std::function<void()> action, QObject *parent = nullptr);

    std::chrono::milliseconds delay() const { return m_delay; }
    // Starts the wait again.
    void poke();
    // Runs a pending action now (an Enter that needs no wait).
    void flush();
    // Forgets a pending action.
    void cancel();
    bool pending() const { return m_pending; }

private:
    std::chrono::milliseconds m_delay;
    std::function<void()> m_action;
    quint64 m_generation = 0;
    bool m_pending = false;
};
