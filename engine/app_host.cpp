#include "engine/app_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>
#include <QTimer>

#include "engine/app_entry.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"

AppHost::AppHost(EngineProject project, QObject *parent)
    : QObject(parent), m_project(std::move(project)), m_messenger(new BinaryMessenger(this)),
      m_registrar(std::make_unique<PluginRegistrar>(m_messenger))
{
}

AppHost::~AppHost()
{
    stopWatching();
    // The app's widgets may hold the messenger and the registrar; they go first.
    delete m_root.data();
}

bool AppHost::load()
{
    if (m_library) {
        m_error = QStringLiteral("The app library is already loaded.");
        return false;
    }
    const QString path = m_project.appLibraryPath();
    if (!QFileInfo::exists(path)) {
        m_error = QStringLiteral("Cannot load the app library %1: the file does not exist.").arg(path);
        return false;
    }

    auto *library = new QLibrary(path, this);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        m_error = QStringLiteral("Cannot load the app library %1: %2").arg(path, library->errorString());
        delete library;
        return false;
    }
    // Stays loaded for the rest of the process: the app's widgets, timers and queued calls may still run its
    // code after this host is gone (QLibrary's destructor does not unload).
    m_library = library;

    const QByteArray entryName = m_project.entryName().toUtf8();
    const auto entry = reinterpret_cast<AppEntryFunction>(library->resolve(entryName.constData()));
    if (!entry) {
        m_error = QStringLiteral("The app library %1 has no entry %2.").arg(path, m_project.entryName());
        return false;
    }

    const EngineEntryContext context{m_project.entryArguments(), m_messenger, m_registrar.get()};
    QWidget *root = entry(&context);
    if (!root) {
        m_error = QStringLiteral("The app library %1 returned no root widget.").arg(path);
        return false;
    }
    m_root = root;
    m_error.clear();
    if (m_nextFrame)
        startWatching();
    return true;
}

void AppHost::setNextFrameCallback(FrameCallback callback)
{
    m_nextFrame = std::move(callback);
    if (m_nextFrame && m_root)
        startWatching();
}

void AppHost::startWatching()
{
    // Application-wide while a frame is awaited: a root covered by opaque children gets no paint event of its
    // own on screen, so paints of any widget inside it, and the window's repaint pass, count.
    if (!m_watching && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
}

void AppHost::stopWatching()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
}

void AppHost::requestFrame()
{
    if (!m_root)
        return;
    startWatching();
    if (m_root->isVisible()) {
        m_root->update();
        return;
    }
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    // On the next turn, so that layout requests posted while the window was being assembled come first.
    QTimer::singleShot(0, this, [this] {
        m_renderQueued = false;
        renderOffscreen();
    });
}

void AppHost::renderOffscreen()
{
    if (!m_root)
        return;
    if (m_root->isVisible()) {
        m_root->update();
        return;
    }
    QWidget *window = m_root->window();
    window->ensurePolished();
    m_root->ensurePolished();
    // A hidden window defers its layouts and resizes to the show that has not happened; apply them now so the
    // frame has the window's real geometry (invalidate: a resize since the last layout leaves it
    // "activated").
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout *layout = window->layout()) {
        layout->invalidate();
        layout->activate();
    }
    if (window != m_root && m_root->layout())
        m_root->layout()->activate();
    if (m_root->size().isEmpty()) {
        const QSize hint = m_root->sizeHint();
        m_root->resize(hint.isValid() && !hint.isEmpty() ? hint : QSize(1, 1));
    }

    QPixmap frame(m_root->size() * m_root->devicePixelRatioF());
    frame.setDevicePixelRatio(m_root->devicePixelRatioF());
    frame.fill(Qt::transparent);
    m_root->render(&frame);
    queueFrame();
}

bool AppHost::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_root || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::Paint && (widget == m_root || m_root->isAncestorOf(widget))) {
        queueFrame();
    } else if (event->type() == QEvent::UpdateRequest && widget == m_root->window() && m_root->isVisible()) {
        // The window's repaint pass: when it is handled the frame is on screen, even if it painted nothing
        // new (an update of a root covered by opaque children paints no widget at all).
        queueFrame();
    }
    return QObject::eventFilter(watched, event);
}

void AppHost::queueFrame()
{
    if (m_frameQueued)
        return;
    // Reported on the next turn: a paint seen by the filter has not happened yet, and the callback may show
    // or resize windows, which must not happen inside a paint.
    m_frameQueued = true;
    QMetaObject::invokeMethod(this, &AppHost::onFrame, Qt::QueuedConnection);
}

void AppHost::onFrame()
{
    m_frameQueued = false;
    stopWatching();
    ++m_framesDrawn;
    FrameCallback callback = std::move(m_nextFrame);
    m_nextFrame = nullptr;
    emit frameDrawn();
    if (callback)
        callback();
}
