#pragma once

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "engine/engine_export.h"
#include "engine/engine_project.h"

class BinaryMessenger;
class PluginRegistrar;

// Loads the app library of a project, runs its entry and holds the app's root widget. The host program embeds
// the root widget in its window and waits for the first frame before showing that window.
//
// Typical use:
//   AppHost host(project);
//   registerPlugins(host.registrar());          // services are visible to the app's entry
//   if (!host.load()) { print host.errorString(); return 1; }
//   window.setCentralWidget(host.rootWidget());
//   host.setNextFrameCallback([&] { window.show(); });
//   host.requestFrame();
class ENGINE_EXPORT AppHost : public QObject {
    Q_OBJECT
public:
    using FrameCallback = std::function<void()>;

    explicit AppHost(EngineProject project, QObject *parent = nullptr);
    // Destroys the root widget (wherever it is embedded) before the messenger and the registrar it may use,
    // like a view destroyed together with its engine. The library stays loaded for the life of the process,
    // because queued calls may still run its code.
    ~AppHost() override;

    const EngineProject &project() const { return m_project; }
    BinaryMessenger *messenger() const { return m_messenger; }
    PluginRegistrar *registrar() const { return m_registrar.get(); }

    // Loads the library, resolves the entry and calls it. False with errorString() set when the library
    // cannot be loaded, lacks the entry or returns no widget. Loading twice is an error.
    bool load();
    QString errorString() const { return m_error; }
    QWidget *rootWidget() const { return m_root; }

    // One-shot: runs once, after the next frame of the root widget (or any widget inside it) has been laid
    // out and painted. Setting a new callback replaces a pending one.
    void setNextFrameCallback(FrameCallback callback);
    // Produces a frame without waiting for the app: a visible root is repainted; a hidden one (Qt paints
    // nothing in a hidden window) is laid out and rendered off-screen once, on the next turn of the event
    // loop.
    void requestFrame();
    bool hasDrawnFrame() const { return m_framesDrawn > 0; }

signals:
    // A frame asked for by requestFrame() or awaited by a next-frame callback has been drawn (on screen or
    // off screen).
    void frameDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startWatching();
    void stopWatching();
    void renderOffscreen();
    void queueFrame();
    void onFrame();

    EngineProject m_project;
    BinaryMessenger *m_messenger = nullptr;
    std::unique_ptr<PluginRegistrar> m_registrar;
    QLibrary *m_library = nullptr;
    QPointer<QWidget> m_root;
    QString m_error;
    FrameCallback m_nextFrame;
    bool m_frameQueued = false;
    bool m_renderQueued = false;
    bool m_watching = false;
    int m_framesDrawn = 0;
};
