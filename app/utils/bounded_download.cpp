#include "app/utils/bounded_download.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace bounded_download {

QCoro::Task<Outcome> collect(QNetworkReply *reply, Limits limits)
{
    auto outcome = std::make_shared<Outcome>();
    reply->setReadBufferSize(kReadBufferBytes);
    const QPointer<QNetworkReply> guard(reply);
    const auto refuse = [reply, outcome](Refusal why) {
        if (outcome->refusal)
            return;
        outcome->refusal = why;
        outcome->bytes = QByteArray();
        reply->abort();
    };
    // The head that counts: a redirection is followed by the network layer and not judged here.
    const auto judgeHead = [reply, outcome, refuse, limits]() {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        const int code = status.toInt();
        if (code >= 300 && code < 400 && !reply->isFinished())
            return;
        outcome->status = code;
        if (code < 200 || code > 299) {
            refuse(Refusal::status);
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxBytes)
            refuse(Refusal::tooLarge);
    };
    const auto take = [reply, outcome, refuse, judgeHead, limits]() {
        if (outcome->refusal)
            return;
        judgeHead();
        if (outcome->refusal)
            return;
        const qint64 chunk = reply->bytesAvailable();
        outcome->peakHeld = std::max(outcome->peakHeld, qint64(outcome->bytes.size()) + chunk);
        if (chunk <= 0)
            return;
        // Tested before the chunk joins, so an oversized body is never held whole.
        if (outcome->bytes.size() + chunk > limits.maxBytes) {
            refuse(Refusal::tooLarge);
            return;
        }
        outcome->bytes += reply->read(chunk);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [outcome, judgeHead]() {
        if (!outcome->refusal)
            judgeHead();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, take);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [refuse] { refuse(Refusal::timedOut); });
    deadline->start(limits.totalTime);

    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    if (!guard) {
        outcome->refusal = outcome->refusal.value_or(Refusal::failed);
        outcome->bytes = QByteArray();
        co_return std::move(*outcome);
    }
    deadline->stop();
    // The last bytes, and the head of an answer that had no body.
    take();
    if (!outcome->refusal && reply->error() != QNetworkReply::NoError)
        refuse(Refusal::failed);
    if (!outcome->refusal && outcome->status == 0)
        refuse(Refusal::failed);
    co_return std::move(*outcome);
}

} // namespace bounded_download
