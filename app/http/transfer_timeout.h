#pragma once

#include <QObject>

#include <chrono>

class QNetworkReply;
class QTimer;

// The inactivity limit of one request, on a precise timer: the reply is aborted once neither a byte went out
// nor one came in for `limit`. Qt's own transfer limit runs on a coarse timer for anything of 2 s and more,
// which may end a two-minute request seconds early; a time-out the user is told about ("请检查网络~") must
// not come before its time. Lives as a child of the reply and goes with it.
class TransferTimeout : public QObject {
public:
    // Starts watching `reply` now.
    static TransferTimeout *watch(QNetworkReply *reply, std::chrono::milliseconds limit);
    // Whether `reply` ended because the limit passed.
    static bool timedOut(const QNetworkReply *reply);

    std::chrono::milliseconds limit() const { return m_limit; }

private:
    TransferTimeout(QNetworkReply *reply, std::chrono::milliseconds limit);
    void onProgress();
    void onExpired();

    QNetworkReply *m_reply;
    QTimer *m_timer;
    std::chrono::milliseconds m_limit;
};
