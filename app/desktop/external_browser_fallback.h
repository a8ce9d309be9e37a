#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;

// The page body for a link the desktop cannot show itself: it names the link's host and offers to open
// the link in the default browser. A link that cannot be parsed, has no host, carries user information or
// has another scheme than https (or http, when allowed) gets only "链接无效或不支持打开。".
class ExternalBrowserFallback : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSnackBarDuration{4000};

    ExternalBrowserFallback(const QString &url, const QString &message, bool allowHttp,
                            QWidget *parent = nullptr);

    // The link the panel would open: trimmed and parsed; none when it is unusable.
    static std::optional<QUrl> usableUrl(const QString &url, bool allowHttp);

    bool usable() const { return m_uri.has_value(); }
    QLabel *messageLabel() const { return m_message; }
    QLabel *hostLabel() const { return m_host; }
    QPushButton *openButton() const { return m_button; }

    // Asks the platform's URL launcher to open `uri` in an external application. False when it declined,
    // when there is no launcher, or when it failed with a platform error (a std::runtime_error); any other
    // exception goes on to the caller.
    static QCoro::Task<bool> launchExternal(QUrl uri);

    // A snack bar along the bottom of `context`'s window for `duration` (on ui_clock); a newer one replaces
    // it. Nothing happens without a context.
    static void showSnackBar(QWidget *context, const QString &text,
                             std::chrono::milliseconds duration = kSnackBarDuration);
    // The snack bar on `context`'s window, empty when none shows.
    static QString snackBarText(QWidget *context);

private:
    QCoro::Task<void> _open(QUrl uri);

    std::optional<QUrl> m_uri;
    QLabel *m_message = nullptr;
    QLabel *m_host = nullptr;
    QPushButton *m_button = nullptr;
};
