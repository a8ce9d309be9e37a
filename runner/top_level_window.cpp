#include "runner/top_level_window.h"

#include "runner/platform/window_geometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {
int g_liveWindows = 0;
}

TopLevelWindow::TopLevelWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    ++g_liveWindows;
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

TopLevelWindow::~TopLevelWindow()
{
    --g_liveWindows;
    // Only this class's part can run here; derived windows release their contents in their own destructor.
    DestroyNativeWindow();
}

int TopLevelWindow::liveWindowCount()
{
    return g_liveWindows;
}

bool TopLevelWindow::CreateScaledWindow(const QString &title, const QPoint &origin, const QSize &size)
{
    DestroyNativeWindow();
    m_destroyed = false;

    QScreen *screen = QGuiApplication::screenAt(origin);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // Qt lays windows out in device-independent pixels and maps them to the monitor itself. The monitor's
    // physical size is worked out with the truncating rule, then expressed back in Qt's units.
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const double dpi = 96.0 * ratio;
    const auto toQt = [ratio](int physical) { return static_cast<int>(std::floor(physical / ratio + 1e-9)); };
    const QRect geometry(toQt(window_geometry::scaleForDpi(origin.x(), dpi)),
                         toQt(window_geometry::scaleForDpi(origin.y(), dpi)),
                         toQt(window_geometry::scaleForDpi(size.width(), dpi)),
                         toQt(window_geometry::scaleForDpi(size.height(), dpi)));

    setWindowTitle(title);
    if (screen)
        setScreen(screen);
    setGeometry(geometry);
    return OnWindowCreated();
}

bool TopLevelWindow::ShowNormal()
{
    const bool wasVisible = isVisible();
    showNormal();
    return wasVisible;
}

void TopLevelWindow::DestroyNativeWindow()
{
    OnWindowDestroyed();
    if (m_destroyed)
        return;
    m_destroyed = true;
    hide();
}

void TopLevelWindow::CentreOnWorkArea()
{
    QScreen *screen = QGuiApplication::screenAt(frameGeometry().center());
    if (screen == nullptr)
        screen = this->screen();
    if (screen == nullptr)
        return;
    const QRect frame = frameGeometry();
    const QRect placed = window_geometry::centreInWorkArea(frame, screen->availableGeometry());
    // The frame is what gets centred; the client area keeps its offset inside the frame.
    const QSize decorations = frame.size() - geometry().size();
    resize(placed.size() - decorations);
    move(placed.topLeft());
}

void TopLevelWindow::AttachChildView(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child)
        m_layout->removeWidget(m_child);
    m_child = child;
    if (child == nullptr)
        return;
    m_layout->addWidget(child);
    child->setFocus(Qt::OtherFocusReason);
}

void TopLevelWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    DestroyNativeWindow();
    if (m_quitOnClose)
        QCoreApplication::exit(0);
}

bool TopLevelWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_child)
        m_child->setFocus(Qt::ActiveWindowFocusReason);
    return QWidget::event(event);
}
