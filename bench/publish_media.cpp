// Nine 3 MB pictures of a post: PublicVm's publish (each picture re-encoded off the UI thread, all nine puts
// to the devservice bucket at once, then the publish request) against putting the same pictures, optimised
// beforehand outside the timing, one after another with OssClient::putObject. Both talk over loopback to the
// same in-process service, which checks every put's signature and MD5.
//
// Prints the two times and the ratio publish / one after another: above 1 what the re-encoding and the
// request cost beyond the puts, below 1 what the concurrent puts save.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/app_init_config.h"
#include "app/app_wiring.h"
#include "app/dynamics/vm/public_vm.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/image_upload_optimizer.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/oss_client.h"
#include "app/utils/sp_util.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"

namespace {

constexpr int kPictures = 9;
constexpr int kIterations = 4;

// A pointer because the service needs the QApplication that main creates first.
std::unique_ptr<DevService> g_service;
QStringList g_pictures;
QStringList g_optimised;
// Filled by the reporter in main under the benchmark function's name; main looks both results up
// there.
std::map<std::string, double> g_msPerRun;
qint64 g_pictureBytes = 0;
// Runs on across iterations, so the puts of a later iteration do not reuse earlier object names.
int g_next = 0;

// Takes the flag by reference and reads it again after each batch of events, sleeping while none
// are pending. There is no time limit, so the flag has to be set by work that this thread's event
// loop drives.
void runUntil(const bool &done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Brings the service back to zero objects and zero requests, so that the next iteration's counts
// cover that iteration alone.
void resetService()
{
    OssBucket::of(*g_service).clearObjects();
    g_service->clearRequests();
}

// Both pointers are used after the first suspension, so the caller keeps the view model and the
// flag alive until the flag is set. The outcome of the publish is not reported here; the caller
// reads it from the service.
QCoro::Task<void> publishing(PublicVm *vm, bool *done)
{
    auto task = vm->publish(nullptr);
    co_await std::move(task);
    *done = true;
}

void throughPublicVm(benchmark::State &state)
{
    const QString publishPath = QStringLiteral("io-note/api/post/publish");
    for (auto _ : state) {
        PublicVm vm;
        bool initialised = false;
        auto init = [&]() -> QCoro::Task<void> {
            auto preparing = vm.init(g_pictures, {}, PublicVm::kCirclePost, std::nullopt);
            co_await std::move(preparing);
            initialised = true;
        }();
        runUntil(initialised);
        vm.setContent(QStringLiteral("九张图"));
        bool done = false;
        auto task = publishing(&vm, &done);
        runUntil(done);
        state.PauseTiming();
        // Judged from what the service received: exactly nine objects and one publish request.
        // This has to be read before resetService() wipes both counts.
        const bool ok = OssBucket::of(*g_service).objectCount() == kPictures &&
                        g_service->requestsFor(publishPath).size() == 1;
        resetService();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the publish did not put every picture and send the post");
            // SkipWithError does not leave a range-for loop by itself.
            break;
        }
    }
}

// Each put is awaited before the next begins, which makes this the sequential baseline. A failed
// put clears ok but the remaining ones are still tried, and done is set either way so that
// runUntil returns.
QCoro::Task<void> putAll(bool *ok, bool *done)
{
    *ok = true;
    for (const QString &path : std::as_const(g_optimised)) {
        // The first iteration's names start at circle_image/seq_1_9.jpg, the second's at
        // circle_image/seq_10_9.jpg.
        const QString name =
            QStringLiteral("circle_image/seq_%1_%2.jpg").arg(++g_next).arg(g_pictures.size());
        try {
            auto putting = OssClient::putObject(name, path, "image/jpeg");
            co_await std::move(putting);
        } catch (const std::exception &) {
            *ok = false;
        }
    }
    *done = true;
}

void oneAfterAnother(benchmark::State &state)
{
    for (auto _ : state) {
        bool ok = false;
        bool done = false;
        auto task = putAll(&ok, &done);
        runUntil(done);
        // Clearing the bucket is left out of the time, as it is for the publish.
        state.PauseTiming();
        resetService();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("a put failed");
            break;
        }
    }
}

// Wall clock, because much of the work is waiting for transfers and encoding on other threads,
// which this thread's processor time would miss.
BENCHMARK(throughPublicVm)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseRealTime();
BENCHMARK(oneAfterAnother)->Unit(benchmark::kMillisecond)->Iterations(kIterations)->UseRealTime();

// A photograph-like picture: smooth shading under fine grain, so that its JPEG is large and re-encoding
// has work to do.
QImage grainyPicture(int seed)
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    // Seeded with the picture's index: the nine pictures differ from each other but are the same
    // on every run.
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(80));
            // One grain value of 0 to 79 is added to all three channels. Red rises by one every 8
            // columns and the mask wraps it: at x = 1999 with grain 79 it is 249 + 79 = 328,
            // stored as 72. In blue the division is done before the mask.
            line[x] =
                qRgb((x / 8 + grain) & 0xff, (y / 6 + grain) & 0xff, (x + y + seed * 40 + grain) / 13 & 0xff);
        }
    }
    return image;
}

// Uses PublicVm's own long side and quality, so the baseline puts files made with the same
// settings as the publish. Results are appended in the order of g_pictures.
QCoro::Task<void> optimiseAll(bool *done)
{
    for (const QString &path : std::as_const(g_pictures)) {
        auto optimising =
            ImageUploadOptimizer::optimize(path, PublicVm::kImageLongSide, PublicVm::kImageQuality);
        g_optimised << co_await std::move(optimising);
    }
    *done = true;
}

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application, so the directory outlives it and is removed when main
    // returns.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("TMPDIR", home.path().toUtf8());
    // The platform plugin is chosen while QApplication is constructed, so this has to be set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_service = std::make_unique<DevService>();
    if (g_service->start() == 0) {
        std::fprintf(stderr, "the devservice did not start\n");
        return 1;
    }
    // The addresses are known only once the service has started, and they are set before the
    // wiring and the clients are brought up.
    qputenv("TELVI_API_BASE_URL", g_service->baseUrl().toUtf8());
    qputenv("TELVI_IM_ENDPOINT", g_service->imEndpoint().toUtf8());
    qputenv("TELVI_OSS_BUCKET_HOST", g_service->baseUrl().toUtf8());
    qputenv("TELVI_OSS_BUCKET_NAME", "telvi-media");
    app_wiring::install();
    SpUtil::resetForTest(home.filePath(QStringLiteral("prefs.ini")), std::make_unique<InMemorySecureStore>());
    AppInitConfig::instance().initDio();
    const QString token = AccountEndpoints::of(*g_service)
                              .addUser(QStringLiteral("b1"), QStringLiteral("13800000051"),
                                       QStringLiteral("pw-123456"), QStringLiteral("Bench"));
    Json me{{"user_uid", "b1"}, {"nickname", "Bench"}, {"phone", "13800000051"}};
    // The token the service issued goes into both the user record and the base map, under the same
    // user id.
    me["token"] = token;
    UserInfoVm::instance().updateUserInfo(*AuthedInfo::fromJson(me));
    AppInitConfig::instance().updateBaseMap(QStringLiteral("b1"), token);
    OssClient::bindTokenEndpoint(g_service->baseUrl() + QLatin1Char('/') +
                                 QLatin1String(OssBucket::kTokenPath));

    for (int i = 0; i < kPictures; ++i) {
        const QString path = home.filePath(QStringLiteral("pictures/%1/IMG_%2.jpg").arg(i).arg(1000 + i));
        // QImage::save does not create missing directories, and each picture has its own, such as
        // pictures/0/IMG_1000.jpg.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!grainyPicture(i).save(path, "JPG", 97)) {
            std::fprintf(stderr, "cannot write the pictures\n");
            return 1;
        }
        g_pictures << path;
        g_pictureBytes += QFileInfo(path).size();
    }
    // Finished before any benchmark runs, so the baseline's time holds no re-encoding.
    bool optimised = false;
    auto optimising = optimiseAll(&optimised);
    while (!optimised)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    qint64 optimisedBytes = 0;
    for (const QString &path : std::as_const(g_optimised))
        optimisedBytes += QFileInfo(path).size();

    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_msPerRun, 1e3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto vm = g_msPerRun.find("throughPublicVm");
    const auto sequential = g_msPerRun.find("oneAfterAnother");
    // Happens, for example, when a benchmark filter on the command line leaves one of them out;
    // the ratio needs both.
    if (vm == g_msPerRun.end() || sequential == g_msPerRun.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    // Sizes are averages per picture in units of 1,048,576 bytes. A publish of 300 ms against 400
    // ms of single puts would print 0.75.
    std::printf(
        "%d pictures of %.1f MB on average (%.1f MB once optimised): PublicVm publish %.1f ms, puts one "
        "after another %.1f ms; publish / one after another: %.2f\n",
        kPictures, double(g_pictureBytes) / kPictures / 1048576.0,
        double(optimisedBytes) / kPictures / 1048576.0, vm->second, sequential->second,
        vm->second / sequential->second);
    // Stopped here while the QApplication still exists; as a global it would otherwise be
    // destroyed after it.
    g_service.reset();
    return 0;
}
