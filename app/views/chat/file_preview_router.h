#pragma once

#include <QString>

class QWidget;

// Opens the preview of a chat file (FilePreviewWebView) above `context`; does not wait for the page.
class FilePreviewRouter {
public:
    FilePreviewRouter() = delete;
    static void goToFilePreview(QWidget *context, const QString &fileUrl);
};
