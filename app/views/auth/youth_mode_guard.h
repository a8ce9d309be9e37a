#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Shows its one child (the app content) and, while the youth-mode service reports the time
// lock, lays the lock panel over the whole child.
class YouthModeGuard : public QWidget {
    Q_OBJECT
public:
    explicit YouthModeGuard(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const;
    bool isLocked() const;
    // Re-reads the service's lock state; also run whenever the service notifies.
    void refresh();

    // Whether the time lock (daily limit or rest period) holds; the youth-mode rules plug in
    // here. Without a source nothing is locked.
    static void setLockSource(std::function<bool()> source);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    QWidget *m_lockPanel = nullptr;
};
