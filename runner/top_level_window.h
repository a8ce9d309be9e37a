#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The base of the host's top-level window: created hidden at a size given in logical pixels, hosting one
// child view that always fills it and takes the keyboard focus when the window is activated, and ending the
// event loop when the window is destroyed if asked to. Derived windows set up and release their contents in
// OnWindowCreated / OnWindowDestroyed.
class TopLevelWindow : public QWidget {
    Q_OBJECT
public:
    explicit TopLevelWindow(QWidget *parent = nullptr);
    ~TopLevelWindow() override;

    // Sizes the window for the monitor nearest to `origin` (still hidden) and runs OnWindowCreated. Creating
    // again first releases what an earlier creation set up.
    bool CreateScaledWindow(const QString &title, const QPoint &origin, const QSize &size);
    // Shows the window in its normal state; returns whether it was visible before.
    bool ShowNormal();
    // Releases the contents (OnWindowDestroyed) and hides the window for good; safe to run twice.
    void DestroyNativeWindow();
    bool isDestroyed() const { return m_destroyed; }

    // Shrinks the window to its monitor's work area where needed and centres it there.
    void CentreOnWorkArea();

    void AttachChildView(QWidget *child);
    QWidget *childView() const { return m_child; }

    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }
    bool quitOnClose() const { return m_quitOnClose; }

    // The number of live windows of this kind.
    static int liveWindowCount();

protected:
    virtual bool OnWindowCreated() { return true; }
    virtual void OnWindowDestroyed() {}

    // A close that got through: the window is destroyed, and with QuitOnClose the event loop ends with 0.
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_child;
    bool m_quitOnClose = false;
    bool m_destroyed = false;
};
