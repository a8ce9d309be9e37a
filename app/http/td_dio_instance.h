#pragma once

class QNetworkAccessManager;

// The one HTTP client of the process (API requests and the image cache), made on first use. Its
// transfer time-out follows the pipeline's time-outs (http_request::sendTimeout / receiveTimeout).
class TDDioInstance {
public:
    static QNetworkAccessManager &instance();
};
