#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

class QWidget;

// The file preview page (the file's address). It stands in until the preview is built and keeps the
// address it was opened for.
class FilePreviewPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FilePreviewPage(QString fileUrl, QWidget *parent = nullptr);
    QString fileUrl() const { return m_fileUrl; }

private:
    QString m_fileUrl;
};

// Opens the preview of a chat file.
class FilePreviewRouter {
public:
    FilePreviewRouter() = delete;
    static void goToFilePreview(QWidget *context, const QString &fileUrl);
};
