#pragma once

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"

// The system's file dialog in tests, and the registrar that offers it to the app for one test.

// The file dialog: answers what the test put in `answer`, or throws when `fails` is set.
class FakePicker : public FileSelectionService {
public:
    QCoro::Task<QStringList> openFiles(const OpenRequest &request) override
    {
        requests.append(request);
        if (fails)
            throw std::runtime_error("portal gone");
        // A copy: the task takes what it returns, and the answer stays for the next pick.
        QStringList copy = answer;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> saveFile(const SaveRequest &) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> selectDirectory(const QString &) override { co_return std::nullopt; }

    QStringList answer;
    bool fails = false;
    QList<OpenRequest> requests;
};

// Puts a registrar with the fake picker (or none) where the app looks platform services up, for one test.
class PickerHost {
public:
    explicit PickerHost(bool withPicker = true)
        : m_previous(app_state::pluginRegistrar()), m_messenger(app_state::binaryMessenger())
    {
        if (withPicker)
            registrar.registerService<FileSelectionService>(picker);
        app_state::setHost(m_messenger, &registrar);
    }
    ~PickerHost() { app_state::setHost(m_messenger, m_previous); }
    PickerHost(const PickerHost &) = delete;
    PickerHost &operator=(const PickerHost &) = delete;

    PluginRegistrar registrar;
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();

private:
    PluginRegistrar *m_previous;
    BinaryMessenger *m_messenger;
};
