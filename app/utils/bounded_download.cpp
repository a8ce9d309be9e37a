#include "app/utils/bounded_download.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace bounded_download {

namespace {

QCoro::Task<Outcome> take(QNetworkReply *reply, Limits limits, Sink sink)
{
    auto outcome = std::make_shared<Outcome>();
    // Bytes taken so far, held or handed to the sink.
    auto received = std::make_shared<qint64>(0);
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
    const auto take = [reply, outcome, received, refuse, judgeHead, limits, sink]() {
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
        if (*received + chunk > limits.maxBytes) {
            refuse(Refusal::tooLarge);
            return;
        }
        *received += chunk;
        if (!sink) {
            outcome->bytes += reply->read(chunk);
            return;
        }
        if (!sink(reply->read(chunk)))
            refuse(Refusal::failed);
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
    // A body that stopped short of what its head declared is not the file. (A compressed body, which the
    // network layer inflates, is declared by its compressed length.)
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool plainBody = encoding.isEmpty() || encoding == "identity";
    if (!outcome->refusal && plainBody && declared.isValid() && declared.toLongLong() != *received)
        refuse(Refusal::incomplete);
    co_return std::move(*outcome);
}

} // namespace

QCoro::Task<Outcome> collect(QNetworkReply *reply, Limits limits)
{
    return take(reply, limits, Sink());
}

QCoro::Task<Outcome> stream(QNetworkReply *reply, Limits limits, Sink sink)
{
    return take(reply, limits, std::move(sink));
}

} // namespace bounded_download
