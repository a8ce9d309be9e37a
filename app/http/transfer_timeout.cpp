#include "app/http/transfer_timeout.h"

#include <QNetworkReply>
#include <QTimer>

namespace {

const char kTimedOutProperty[] = "telviTransferTimedOut";

} // namespace

TransferTimeout::TransferTimeout(QNetworkReply *reply, std::chrono::milliseconds limit)
    : QObject(reply), m_reply(reply), m_timer(new QTimer(this)), m_limit(limit)
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(limit);
    connect(m_timer, &QTimer::timeout, this, &TransferTimeout::onExpired);
    // Progress signals are throttled by Qt; every arriving piece of the reply counts as well.
    connect(reply, &QNetworkReply::uploadProgress, this, &TransferTimeout::onProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &TransferTimeout::onProgress);
    connect(reply, &QNetworkReply::metaDataChanged, this, &TransferTimeout::onProgress);
    connect(reply, &QIODevice::readyRead, this, &TransferTimeout::onProgress);
    connect(reply, &QNetworkReply::finished, m_timer, &QTimer::stop);
}

TransferTimeout *TransferTimeout::watch(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    if (!reply)
        return nullptr;
    auto *watcher = new TransferTimeout(reply, limit);
    if (!reply->isFinished())
        watcher->m_timer->start();
    return watcher;
}

bool TransferTimeout::timedOut(const QNetworkReply *reply)
{
    return reply && reply->property(kTimedOutProperty).toBool();
}

void TransferTimeout::onProgress()
{
    // Data moved: the limit counts from now.
    if (m_timer->isActive())
        m_timer->start();
}

void TransferTimeout::onExpired()
{
    // A reply that already failed (its finished() is on the way) keeps its own error: aborting it would
    // report a second error for it, and the time-out would stand in for what really went wrong.
    if (m_reply->isFinished() || m_reply->error() != QNetworkReply::NoError)
        return;
    m_reply->setProperty(kTimedOutProperty, true);
    m_reply->abort();
}
