#pragma once

#include <QString>
#include <QWidget>

class ExternalBrowserFallback;
class FNavBar;

// The preview of a chat file: an app bar without a title and, as the body, the offer to open the file's
// link in the default browser. Only https links are offered; any other link gets the fallback's notice
// and nothing can be opened.
class FilePreviewWebView : public QWidget {
    Q_OBJECT
public:

    explicit FilePreviewWebView(QString fileUrl, QWidget *parent = nullptr);

    QString fileUrl() const { return m_fileUrl; }
    FNavBar *navBar() const { return m_navBar; }
    ExternalBrowserFallback *fallback() const { return m_fallback; }

private:
    QString m_fileUrl;
    FNavBar *m_navBar = nullptr;
    ExternalBrowserFallback *m_fallback = nullptr;
};
