#pragma once

#include "engine/services/file_selection_service.h"

class PluginRegistrar;
class QFileDialog;

// The system's file dialogs, opened window-modal and awaited through their signals, never with exec().
class FileSelectionPlugin : public FileSelectionService {
public:
    static void registerWith(PluginRegistrar &registrar);

    QCoro::Task<QStringList> openFiles(const OpenRequest &request) override;
    QCoro::Task<std::optional<QString>> saveFile(const SaveRequest &request) override;
    QCoro::Task<std::optional<QString>> selectDirectory(const QString &title) override;

private:
    // Shows the dialog and waits until the user accepts (the chosen files) or cancels (empty).
    static QCoro::Task<QStringList> run(QFileDialog *dialog);
};
