#include "app/http/td_dio_instance.h"

#include <QNetworkAccessManager>

QNetworkAccessManager &TDDioInstance::instance()
{
    // Never destroyed: replies may still be finishing while the process winds down.
    static auto *client = [] {
        auto *nam = new QNetworkAccessManager();
        // Redirects would carry the common headers to wherever the service points; a redirect is
        // handed back as the reply it is.
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return nam;
    }();
    return *client;
}
