/*
 * Forwards the start, end and error events of a request to three optional callbacks, and builds
 * the default listener that ties them to the shared loading overlay.
 */
#include "app/http/qv_request_listener.h"

#include "app/http/http_loading_tool.h"

QvRequestListener::QvRequestListener(TagCallback onStart, TagCallback onEnd, ErrorCallback onError,
                                     QString name)
    : m_onStart(std::move(onStart)), m_onEnd(std::move(onEnd)), m_onError(std::move(onError)),
      m_name(std::move(name))
{
}

void QvRequestListener::onStart(const QString &tag) const
{
    // Calling an empty std::function throws std::bad_function_call, so an unset callback is
    // skipped.
    if (m_onStart)
        m_onStart(tag);
}

void QvRequestListener::onEnd(const QString &tag) const
{
    if (m_onEnd)
        m_onEnd(tag);
}

void QvRequestListener::onError(const QString &tag, std::exception_ptr error, const QString &stackTrace) const
{
    if (m_onError)
        m_onError(tag, std::move(error), stackTrace);
}

QvRequestListener QvRequestListener::makeDefault()
{
    // onError can follow onEnd when later handling of the reply throws; the repeated dismissal
    // does nothing once the overlay count is zero.
    return QvRequestListener(
        [](const QString &) { HttpLoadingTool::showLoading(); },
        [](const QString &) { HttpLoadingTool::dismissLoading(); },
        [](const QString &, std::exception_ptr, const QString &) { HttpLoadingTool::dismissLoading(); },
        QStringLiteral("defaultListener"));
}
