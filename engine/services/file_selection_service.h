#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// The system's file dialogs, awaited without blocking the event loop.
class FileSelectionService {
public:
    struct OpenRequest {
        QString title;
        QStringList nameFilters; // e.g. "Images (*.png *.jpg)"
        bool allowMultiple = false;
        QString initialDirectory;
    };
    struct SaveRequest {
        QString title;
        QString suggestedName;
        QStringList nameFilters;
        QString initialDirectory;
    };

    virtual ~FileSelectionService() = default;

    // The chosen files; empty when the user cancelled.
    virtual QCoro::Task<QStringList> openFiles(const OpenRequest &request) = 0;
    // The chosen path; nullopt when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(const SaveRequest &request) = 0;
    virtual QCoro::Task<std::optional<QString>> selectDirectory(const QString &title) = 0;
};
