#pragma once

#include <QString>

#include <exception>
#include <functional>

// The callbacks of one request. onEnd runs when a reply arrived (HTTP 200..299), onError when the
// request ended with an exception; so a listener that shows something in onStart can always hide it.
class QvRequestListener {
public:
    using TagCallback = std::function<void(const QString &tag)>;
    using ErrorCallback =
        std::function<void(const QString &tag, std::exception_ptr error, const QString &stackTrace)>;

    QvRequestListener(TagCallback onStart, TagCallback onEnd, ErrorCallback onError, QString name);

    void onStart(const QString &tag) const;
    void onEnd(const QString &tag) const;
    void onError(const QString &tag, std::exception_ptr error, const QString &stackTrace) const;

    const QString &name() const { return m_name; }
    QString toString() const { return m_name; }

    // "defaultListener": shows the loading overlay on start and hides it on end and on error.
    static QvRequestListener makeDefault();

private:
    TagCallback m_onStart;
    TagCallback m_onEnd;
    ErrorCallback m_onError;
    QString m_name;
};
