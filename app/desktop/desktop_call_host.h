#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "app/router/navigator.h"

// Shows the one-to-one call screen inside the home shell's content area instead of over the whole window:
// beside the list pane in the two-pane layout (so the rail and the list stay usable), over the whole
// content area in the one-pane layout. The shell wraps its tab pages in one host; the call services hand
// their call screen to present() and open it as a full page themselves when it answers false.
class DesktopCallHost : public QWidget {
    Q_OBJECT
public:
    // `child` is the content under the call layer (the shell's tab pages); the host takes it.
    explicit DesktopCallHost(QWidget *child, QWidget *parent = nullptr);
    ~DesktopCallHost() override;

    // Pushes `callView` on the registered host's own navigator. False (the view is left to the caller)
    // when no host is registered, its navigator is gone, or a call is shown already.
    static bool present(QWidget *callView);
    // The host present() goes to: the one made last that still exists.
    static DesktopCallHost *registered();

    QWidget *child() const { return m_child; }
    // The layer over the content that holds the host's navigator; hidden while no call is shown.
    QWidget *callLayer() const { return m_layer; }
    Navigator *navigator() const { return m_navigator; }
    // The call screen shown now, or nullptr.
    QWidget *presented() const { return m_presented; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _present(QWidget *callView);
    void layoutLayers();
    void setLayerShown(bool shown);

    QWidget *m_child = nullptr;
    QWidget *m_layer = nullptr;
    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_presented;
    // Tells one presentation from the next, so the late completion of an earlier call cannot hide a
    // newer one (a new view may even reuse the old one's address).
    std::uint64_t m_presentation = 0;
    bool m_hasPresentation = false;
};
