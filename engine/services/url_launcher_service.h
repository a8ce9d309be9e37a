#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

// Opens links, mail addresses and files with the system's handlers.
class UrlLauncherService {
public:
    virtual ~UrlLauncherService() = default;

    virtual bool canLaunch(const QUrl &url) const = 0;
    // False when no handler accepted the URL.
    virtual QCoro::Task<bool> launch(const QUrl &url) = 0;
};
