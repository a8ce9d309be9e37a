#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

#include "app/http/http_api_request.h"

// A failed API exchange: code and message go into the BaseResponse the pipeline gives back.
class HttpApiException : public std::exception {
public:
    HttpApiException(int code, QString message, HttpApiRequest request, QString data);

    int code() const { return m_code; }
    const QString &message() const { return m_message; }
    const HttpApiRequest &request() const { return m_request; }
    // The text form of the error that caused this one.
    const QString &data() const { return m_data; }

    // "<Class>[code: C message: M, request: HttpApiRequest, data: D]"
    virtual QString toString() const;
    const char *what() const noexcept override;

protected:
    virtual const char *className() const { return "HttpApiException"; }

private:
    int m_code;
    QString m_message;
    HttpApiRequest m_request;
    QString m_data;
    mutable QByteArray m_what;
};
