#pragma once

#include <QList>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/services/url_launcher_service.h"

// A URL launcher that records what it was asked to open and answers as a test tells it.
class FakeUrlLauncher : public UrlLauncherService {
public:
    enum class Answer { opened, declined, platformError, logicError };

    bool canLaunch(const QUrl &) const override { return true; }
    QCoro::Task<bool> launch(const QUrl &url) override
    {
        launched.append(url);
        switch (answer) {
        case Answer::opened:
            co_return true;
        case Answer::declined:
            co_return false;
        case Answer::platformError:
            throw std::runtime_error("no handler registered for the scheme");
        case Answer::logicError:
            throw std::logic_error("launcher misused");
        }
        co_return false;
    }

    Answer answer = Answer::opened;
    QList<QUrl> launched;
};

// Puts a registrar with the fake launcher (or none, to stand for a missing plugin) where the app looks
// platform services up, for one test.
class LauncherHost {
public:
    explicit LauncherHost(bool withLauncher = true)
        : m_previous(app_state::pluginRegistrar()), m_previousMessenger(app_state::binaryMessenger())
    {
        if (withLauncher)
            registrar.registerService<UrlLauncherService>(launcher);
        app_state::setHost(m_previousMessenger, &registrar);
    }
    ~LauncherHost() { app_state::setHost(m_previousMessenger, m_previous); }
    LauncherHost(const LauncherHost &) = delete;
    LauncherHost &operator=(const LauncherHost &) = delete;

    PluginRegistrar registrar;
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();

private:
    PluginRegistrar *m_previous;
    BinaryMessenger *m_previousMessenger;
};
