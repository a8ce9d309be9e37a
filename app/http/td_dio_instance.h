#pragma once

class QNetworkAccessManager;

// The one HTTP client of the process, made on first use.
class TDDioInstance
{
public:
    static QNetworkAccessManager &instance();
};
