#pragma once

#include <QPointer>
#include <QWidget>

class YouthModeLockedPanel;

// Shows its one child (the app's navigator) and, while youth mode's time lock holds, lays the lock panel
// over the whole of it (over the window's overlay host, when it lies in one, after closing the menus open
// then). The lock is read when the guard is built and whenever the service notifies (so a
// lock that begins at 22:00 shows with the next usage commit). While the panel is up the child is
// switched off: no click, wheel turn, key or focus reaches anything beneath, dialogs of the root
// navigator included.
class YouthModeGuard : public QWidget {
    Q_OBJECT
public:
    explicit YouthModeGuard(QWidget *child, QWidget *parent = nullptr);
    ~YouthModeGuard() override;

    QWidget *child() const;
    bool isLocked() const;
    YouthModeLockedPanel *lockPanel() const;
    // Re-reads the service's lock state; also run whenever the service notifies.
    void refresh();

signals:
    void lockChanged(bool locked);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Closes the message menu and the toolkit's popup menus open in this window.
    void closeMenus();

    QPointer<QWidget> m_child;
    QPointer<YouthModeLockedPanel> m_lockPanel;
};
