/*
 * Carries the details of a failed exchange and renders them as text, headed by the name className
 * gives.
 */
#include "app/http/http_api_exception.h"

HttpApiException::HttpApiException(int code, QString message, HttpApiRequest request, QString data)
    : m_code(code), m_message(std::move(message)), m_request(std::move(request)), m_data(std::move(data))
{
}

QString HttpApiException::toString() const
{
    // Message and data go into one arg call, so a "%4" inside the message is not taken for a
    // placeholder.
    return QStringLiteral("%1[code: %2 message: %3, request: HttpApiRequest, data: %4]")
        .arg(QString::fromLatin1(className()))
        .arg(m_code)
        .arg(m_message, m_data);
}

const char *HttpApiException::what() const noexcept
{
    // The bytes stay in a member because the returned pointer must outlive this call.
    if (m_what.isEmpty())
        m_what = toString().toUtf8();
    return m_what.constData();
}
