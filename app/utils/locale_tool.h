#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/generated/toolkit_locale.h"

// The app's current locale and the user's stored choice of language. The app root builds
// with locale() and rebuilds on changed(); the locale starts as zh with country CN whatever
// the system prefers.
class LocaleTool : public QObject {
    Q_OBJECT

public:
    explicit LocaleTool(QObject *parent = nullptr);

    // The one instance the app shell provides to every screen.
    static LocaleTool &instance();

    const ToolkitLocale &locale() const { return m_locale; }

    // "zh" -> zh_CN, "zh_TW" -> zh_TW, "en" -> en_US; any other code leaves the locale as it is.
    // Notifies the listeners in every case.
    void setLocale(const QString &code);

    // Stores the code as the preference "language" for the next start. Changes neither the
    // locale nor notifies anyone.
    void setLanguage(const QString &code);

    // The stored language code; "zh" when none is stored.
    static QCoro::Task<QString> storedLanguage();

    // What the app root does right after its first build: setLocale with the stored code.
    QCoro::Task<void> applyStoredLanguage();

signals:
    void changed();

private:
    ToolkitLocale m_locale;
};
