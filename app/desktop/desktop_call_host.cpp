#include "app/desktop/desktop_call_host.h"

#include <QResizeEvent>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/router/page_result.h"
#include "app/utils/detached_task.h"
#include "engine/process_state.h"

namespace {

// Where the two-pane layout of the workspaces begins (the width of the area right of the rail).
constexpr int kTwoPaneMinWidth = 710;

QPointer<DesktopCallHost> g_registered;

PROCESS_STATE_RESET("DesktopCallHost", [] { g_registered = nullptr; });

} // namespace

DesktopCallHost::DesktopCallHost(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("DesktopCallHost"));
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
    }
    m_layer = new QWidget(this);
    m_layer->setObjectName(QStringLiteral("desktop-call-layer"));
    auto *navigator = new Navigator(m_layer);
    navigator->setObjectName(QStringLiteral("desktop-call-navigator"));
    // The base page the call screen slides in over; it shows nothing.
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("desktop-call-empty"));
    Navigator::setUserPopAllowed(empty, false);
    navigator->pushPage(empty, Navigator::Transition::none);
    m_navigator = navigator;
    setLayerShown(false);
    layoutLayers();
    g_registered = this;
}

DesktopCallHost::~DesktopCallHost()
{
    if (g_registered == this)
        g_registered = nullptr;
}

DesktopCallHost *DesktopCallHost::registered()
{
    return g_registered.data();
}

bool DesktopCallHost::present(QWidget *callView)
{
    DesktopCallHost *host = g_registered.data();
    return host && host->_present(callView);
}

bool DesktopCallHost::_present(QWidget *callView)
{
    if (!callView || !m_navigator || m_hasPresentation)
        return false;
    const std::uint64_t presentation = ++m_presentation;
    m_hasPresentation = true;
    m_presented = callView;
    // Shown before the push so that the call screen slides in.
    setLayerShown(true);
    PageResult result = m_navigator->pushPage(callView, Navigator::Transition::slide);
    startDetached(
        [](QPointer<DesktopCallHost> host, PageResult done, std::uint64_t which) -> QCoro::Task<void> {
            co_await done;
            if (!host || host->m_presentation != which || !host->m_hasPresentation)
                co_return;
            host->m_hasPresentation = false;
            host->m_presented = nullptr;
            host->setLayerShown(false);
        }(QPointer<DesktopCallHost>(this), result, presentation),
        "DesktopCallHost: call screen left");
    return true;
}

void DesktopCallHost::setLayerShown(bool shown)
{
    // Hidden, the layer and everything in it is out of the focus chain as well as out of sight.
    m_layer->setVisible(shown);
    if (shown)
        m_layer->raise();
}

void DesktopCallHost::layoutLayers()
{
    const int w = width();
    const int h = height();
    if (m_child)
        m_child->setGeometry(0, 0, w, h);
    const int left = w >= kTwoPaneMinWidth ? desktop_workspace::desktopWorkspaceListWidth(w) + 1 : 0;
    m_layer->setGeometry(left, 0, std::max(0, w - left), h);
    if (m_navigator)
        m_navigator->setGeometry(m_layer->rect());
}

void DesktopCallHost::resizeEvent(QResizeEvent *)
{
    layoutLayers();
}
