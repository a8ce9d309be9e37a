#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

// The signed-in user's chosen chat bubble, for the chat rows that draw it. Process-wide.
class BubbleNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoBubble = -1;

    static BubbleNotifier &instance();

    // The held bubble id; kNoBubble for none.
    int bubble() const { return m_bubble; }

    // Reads the current user's stored bubble and, when it differs from the held one, holds it and emits
    // changed(). Never fails: a store that cannot be read leaves the held bubble as it is.
    QCoro::Task<void> load();

    // The process reset: no bubble.
    void resetState() { m_bubble = kNoBubble; }

signals:
    void changed();

private:
    BubbleNotifier() = default;

    int m_bubble = kNoBubble;
};
