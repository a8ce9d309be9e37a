// Sending a 20 MB picture's bytes to the object storage through the client's path (the pending record
// stored, OssClient's signed PUT with its Content-MD5 and cached credentials, ChatImageUploadHelper's
// progress with every new percent written to the pending store, the record removed) against a plain PUT of
// the same bytes read from the same file to the same in-process service. Both travel over loopback to the
// devservice, which reads every byte; the ratio speaks of what the client adds, and of the bucket's own
// checks of the signed PUT (one MD5 of the body and the signature), which the plain PUT skips.
//
// Prints the two times and the ratio client / plain PUT.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/http/td_dio_instance.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/oss_client.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/chat_image_upload_helper.h"
#include "app/views/chat/chat_video_pending_store.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/dev_service.h"
#include "devservice/oss_bucket.h"

namespace {

constexpr qint64 kBytes = 20 * 1024 * 1024;
constexpr int kIterations = 6;

std::unique_ptr<DevService> g_service;
QString g_file;
std::map<std::string, double> g_msPerRun;
int g_next = 0;

void runUntil(const bool &done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

QCoro::Task<void> clientUpload(bool *ok, bool *done)
{
    ChatRecord record;
    record.fingerPrintOfProtocal = QStringLiteral("bench-%1").arg(++g_next);
    record.chatType = 0;
    record.destUid = QStringLiteral("peer");
    record.msgType = 1;
    record.sendStatus = 0;
    record.uploadProgress = 0;
    record.senderId = QStringLiteral("me");
    record.localImagePath = g_file;
    const QString fp = *record.fingerPrintOfProtocal;
    auto storing = ChatVideoPendingStore::upsert(record);
    co_await std::move(storing);
    // As the chat screens do: a percent equal to the last one is not stored again.
    auto last = std::make_shared<int>(0);
    auto uploading = ChatImageUploadHelper::uploadLocal(g_file, [fp, last](int p) {
        if (p == *last)
            return;
        *last = p;
        auto progress = ChatVideoPendingStore::updateProgress(fp, p, QStringLiteral("me"));
        Q_UNUSED(progress);
    });
    const std::optional<QString> url = co_await std::move(uploading);
    auto removing = ChatVideoPendingStore::remove(fp, QStringLiteral("me"));
    co_await std::move(removing);
    *ok = url.has_value();
    *done = true;
}

void throughClient(benchmark::State &state)
{
    for (auto _ : state) {
        bool ok = false;
        bool done = false;
        auto task = clientUpload(&ok, &done);
        runUntil(done);
        if (!ok) {
            state.SkipWithError("the upload through the client failed");
            break;
        }
        state.PauseTiming();
        OssBucket::of(*g_service).clearObjects();
        g_service->clearRequests();
        state.ResumeTiming();
    }
}

void plainPut(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(g_file);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the file");
            break;
        }
        const QByteArray body = file.readAll();
        QNetworkRequest request(QUrl(g_service->baseUrl() + QStringLiteral("/plain")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "image/gif");
        QNetworkReply *reply = TDDioInstance::instance().put(request, body);
        bool done = false;
        QObject::connect(reply, &QNetworkReply::finished, [&done] { done = true; });
        runUntil(done);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        if (status != 200) {
            state.SkipWithError("the plain PUT failed");
            break;
        }
        state.PauseTiming();
        g_service->clearRequests();
        state.ResumeTiming();
    }
}

BENCHMARK(throughClient)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseRealTime();
BENCHMARK(plainPut)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_service = std::make_unique<DevService>();
    if (g_service->start() == 0) {
        std::fprintf(stderr, "the devservice did not start\n");
        return 1;
    }
    qputenv("TELVI_OSS_BUCKET_HOST", g_service->baseUrl().toUtf8());
    qputenv("TELVI_OSS_BUCKET_NAME", "telvi-media");
    OssClient::bindTokenEndpoint(g_service->baseUrl() + QLatin1Char('/') +
                                 QLatin1String(OssBucket::kTokenPath));
    g_service->setHandler(QStringLiteral("plain"), [](const DevService::Request &) {
        return std::optional<DevService::Reply>(DevService::textReply(QByteArray(), QByteArray(), 200));
    });
    SpUtil::resetForTest(folder.filePath(QStringLiteral("prefs.ini")),
                         std::make_unique<InMemorySecureStore>());
    g_file = folder.filePath(QStringLiteral("picture.gif"));
    {
        QFile out(g_file);
        if (!out.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the picture\n");
            return 1;
        }
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        for (qint64 i = 0; i < kBytes / chunk.size(); ++i) {
            for (qsizetype j = 0; j < chunk.size(); ++j)
                chunk[j] = char((i * 131 + j * 7) & 0xff);
            out.write(chunk);
        }
    }

    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_msPerRun, 1e3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto client = g_msPerRun.find("throughClient");
    const auto plain = g_msPerRun.find("plainPut");
    if (client != g_msPerRun.end() && plain != g_msPerRun.end())
        std::printf("20 MB upload: client %.1f ms, plain PUT %.1f ms; client / plain PUT: %.2f\n",
                    client->second, plain->second, client->second / plain->second);
    g_service.reset();
    return 0;
}
