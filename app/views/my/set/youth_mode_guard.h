#pragma once

#include <QPointer>
#include <QWidget>

class YouthModeLockedPanel;

// Shows its one child (the app's navigator) and, while youth mode's time lock holds, lays the lock panel
// over the whole of it. The lock is read when the guard is built and whenever the service notifies (so a
// lock that begins at 22:00 shows with the next usage commit). While the panel is up the child is
// switched off: no click, wheel turn, key or focus reaches anything beneath, dialogs of the root
// navigator included.
class YouthModeGuard : public QWidget {
    Q_OBJECT
public:
    explicit YouthModeGuard(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const;
    bool isLocked() const;
    YouthModeLockedPanel *lockPanel() const { return m_lockPanel; }
    // Re-reads the service's lock state; also run whenever the service notifies.
    void refresh();

signals:
    void lockChanged(bool locked);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    YouthModeLockedPanel *m_lockPanel = nullptr;
};
