#include "app/http/td_dio_instance.h"

#include <QNetworkAccessManager>

#include <algorithm>

#include "app/http/http_request.h"

QNetworkAccessManager &TDDioInstance::instance()
{
    // Never destroyed: replies may still be finishing while the process winds down. API requests refuse
    // redirects one by one (they would carry the common headers to wherever the service points); the
    // image cache follows the client's default policy.
    static auto *client = new QNetworkAccessManager();
    // Read at every use, so a test that shortens the time-outs gets them.
    client->setTransferTimeout(
        int(std::min(http_request::sendTimeout, http_request::receiveTimeout).count()));
    return *client;
}
