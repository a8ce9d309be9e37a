/*
 * Tests the helpers that compress, probe and take covers from videos, mostly on real clips
 * generated for the case and read back afterwards. A host object puts a processing service in
 * place for the length of a test, either the real plugin or a fake with a fixed answer, and the
 * static helpers are then called and waited for on an event loop. The wrappers near the top turn
 * coroutines, progress callbacks and probe errors into plain values to compare. Log lines are
 * compared as well, since they show which branch gave the answer. The last tests call the plugin
 * directly, without a host.
 */
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "app/utils/video_compress_helper.h"
#include "app/utils/video_utils.h"
#include "l10n/s.h"
#include "plugins/video_processing_plugin.h"
#include "tests/support/wait_until.h"
#include "tests/video/video_test_support.h"

using namespace video_test;
using Quality = VideoCompressHelper::Quality;

namespace {

// Makes a new plugin for each host, so a job from one test cannot leave the next one's service
// busy.
struct RealHost : VideoHost<VideoProcessingPlugin> {
    RealHost() : VideoHost(std::make_shared<VideoProcessingPlugin>()) {}
};

// A compressor that answers what the test tells it, at once.
class FakeCompressor : public VideoProcessingService {
public:
    // Given back by both firstFrame() and compress(). Left at its default, it reports no failure
    // and has no path.
    Output answer;
    // Lets a test tell that the service was really asked, and not that the helper returned the
    // source early.
    int calls = 0;

    QFuture<Probe> probe(const QString &) override { return QtFuture::makeReadyFuture(Probe{}); }
    QFuture<Output> firstFrame(const QString &, const QString &, int) override
    {
        return QtFuture::makeReadyFuture(answer);
    }
    QFuture<Output> compress(const QString &, const QString &, Preset, int, Progress progress,
                             Cancel) override
    {
        ++calls;
        // Progress is reported before the answer exists, within the same call. That sets up the
        // case where a progress value is still queued when the result is already known.
        if (progress)
            progress(0.5);
        return QtFuture::makeReadyFuture(answer);
    }
};

// Blocks until the helper has answered. waitFor() runs an event loop meanwhile, so progress values
// that arrive through it are collected before this returns. Pass no vector when progress does not
// matter.
std::optional<QString> compress(const QString &path, Quality quality, std::vector<double> *progress = nullptr)
{
    auto task = VideoCompressHelper::compressVideoFile(
        path,
        [progress](double value) {
            if (progress)
                progress->push_back(value);
        },
        quality);
    return QCoro::waitFor(std::move(task));
}

// Holds the outcome of one probe: the probe on success, the error when VideoProbeError was thrown.
// One of the two stays empty.
struct Probed {
    std::optional<VideoProbe> probe;
    std::optional<VideoProbeError> error;
};

// Catches inside a coroutine: an exception escaping a task leaves QCoro::waitFor waiting.
QCoro::Task<Probed> probing(QString path)
{
    Probed probed;
    try {
        auto task = VideoCompressHelper::probe(path); // docs/coroutines.md
        // The await has to sit inside the try block, because a failed task throws at the point
        // where it is awaited. Only VideoProbeError is turned into a value.
        probed.probe = co_await std::move(task);
    } catch (const VideoProbeError &error) {
        probed.error = error;
    }
    co_return probed;
}

// The plain, blocking form of probing(), for tests that are not coroutines.
Probed probeOf(const QString &path)
{
    return QCoro::waitFor(probing(path));
}

// Builds a clip description with grain, which compresses badly. That makes even a short, small
// picture heavy enough to pass the size below which the helper skips compression.
video_clips::Spec grainy(QString container, int width, int height)
{
    video_clips::Spec spec;
    spec.container = std::move(container);
    spec.width = width;
    spec.height = height;
    spec.fps = 30;
    spec.grain = true;
    return spec;
}

} // namespace

// An address is not a local video even when it ends in a video extension. For paths the case of
// the extension does not matter, and a name without one is refused.
TEST(VideoFileTest, TellsLocalVideosByTheirExtension)
{
    const struct {
        const char *path;
        bool video;
    } cases[] = {{"https://x/y.mp4", false}, {"http://x/y.mov", false}, {"clips/a.MOV", true},
                 {"b.webm", true},           {"a.txt", false},          {"noext", false},
                 {"/home/u/v.mkv", true}};
    for (const auto &c : cases)
        EXPECT_EQ(VideoCompressHelper::isVideoFile(QString::fromUtf8(c.path)), c.video) << c.path;
}

// The bare name "mp4" is refused: the letters count only as an extension after a dot. An audio
// extension such as mp3 is refused as well.
TEST(VideoFileTest, ExtensionListServesWithoutAMimeDatabase)
{
    const struct {
        const char *path;
        bool video;
    } cases[] = {{"a.mp4", true},  {"a.MOV", true}, {"a.avi", true},  {"a.mkv", true},
                 {"a.flv", true},  {"a.wmv", true}, {"a.WebM", true}, {"a.3gp", true},
                 {"a.txt", false}, {"mp4", false},  {"a.mp3", false}};
    for (const auto &c : cases)
        EXPECT_EQ(VideoCompressHelper::hasVideoExtension(QString::fromUtf8(c.path)), c.video) << c.path;
}

TEST(VideoQualityTest, PicksThePresetByStrictSizeBounds)
{
    // Sizes are counted in binary megabytes, so the bounds lie at 52428800 and 10485760 bytes.
    const qint64 mb = 1048576;
    const struct {
        qint64 bytes;
        // Exactly 50 MB is still Medium and one byte more is Low. Likewise exactly 10 MB is
        // Highest and one byte more is Default, so each bound belongs to the smaller size class.
        Quality quality;
    } cases[] = {{60 * mb, Quality::Low},     {50 * mb, Quality::Medium},     {30 * mb, Quality::Medium},
                 {15 * mb, Quality::Default}, {10 * mb, Quality::Highest},    {4 * mb, Quality::Highest},
                 {50 * mb + 1, Quality::Low}, {10 * mb + 1, Quality::Default}};
    for (const auto &c : cases) {
        const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("sized_%1.mp4").arg(c.bytes));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(c.bytes)); // sparse: no real bytes written
        file.close();
        EXPECT_EQ(QCoro::waitFor(VideoCompressHelper::getAutoQuality(path)), c.quality) << c.bytes;
    }
    const QString missing = QDir(QDir::tempPath()).filePath(QStringLiteral("missing.mp4"));
    // A file whose size cannot be read gets the middle choice, not an error.
    EXPECT_EQ(QCoro::waitFor(VideoCompressHelper::getAutoQuality(missing)), Quality::Medium);
}

TEST(VideoDurationTextTest, ShowsMinutesAndSecondsWrappingTheHour)
{
    // Milliseconds are cut off, not rounded: 59999 gives 00:59. Hours are dropped: 3605000 ms is
    // 60 minutes and 5 seconds, and 60 wraps to 0, which leaves 00:05.
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "00:00"}, {999, "00:00"}, {59999, "00:59"}, {61000, "01:01"}, {3605000, "00:05"}};
    for (const auto &c : cases)
        EXPECT_EQ(VideoCompressHelper::durationText(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

TEST(VideoCompressTest, ASmallFileIsTheAnswerAtOnceWithoutProgress)
{
    RealHost host;
    // 5138022 / 1048576 is 4.90, just under the 5 MB from which files are compressed. The content
    // does not matter because the file is never handed to the compressor.
    const QString path = textFile(QStringLiteral("small.mp4"), 5138022);
    DebugLines debug;
    std::vector<double> progress;
    EXPECT_EQ(compress(path, Quality::Default, &progress), path);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(debug.lines,
              QStringList({QStringLiteral("开始压缩视频: ") + path + QStringLiteral(" (4.90 MB)"),
                           QStringLiteral("视频文件较小，跳过压缩")}));
    EXPECT_TRUE(compressOutputs().isEmpty());
}

TEST(VideoCompressTest, AMissingFileHasNoAnswer)
{
    RealHost host;
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("gone.mp4"));
    DebugLines debug;
    // A missing source gives no value at all. In the other tests here, a compression that is
    // skipped or fails gives back the source path, so callers can tell the two apart.
    EXPECT_EQ(compress(path, Quality::Default), std::nullopt);
    EXPECT_EQ(debug.lines, QStringList({QStringLiteral("视频文件不存在: ") + path}));
}

TEST(VideoCompressTest, RealClipsBecomeSmallerUprightMp4sAtThirtyFrames)
{
    // Each case sets what the output must look like: its display size after scaling and turning,
    // and whether it has sound.
    struct Case {
        const char *name;
        video_clips::Spec spec;
        Quality quality;
        int width, height;
        bool sound;
    };
    video_clips::Spec turned = grainy(QStringLiteral("mov"), 640, 360);
    // The turned source is stored as 640 by 360 and shown as 360 by 640. The output must have the
    // shown size in its pixels, hence the swapped numbers below.
    turned.rotation = 90;
    video_clips::Spec silent = grainy(QStringLiteral("mp4"), 640, 360);
    silent.sound = false;
    // A source below 30 frames per second, to prove that the output rate is raised to 30 and not
    // merely capped.
    silent.fps = 25;
    const Case cases[] = {
        {"large.mp4", grainy(QStringLiteral("mp4"), 960, 540), Quality::Low, 640, 360, true},
        {"turned.mov", turned, Quality::Default, 360, 640, true},
        {"silent.mp4", silent, Quality::Highest, 640, 360, false},
    };
    RealHost host;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = clip(QString::fromUtf8(c.name), c.spec);
        const qint64 sourceBytes = QFileInfo(path).size();
        // Checks the test's own premise: a smaller clip would be returned as it is and nothing
        // below would be tested.
        ASSERT_GE(sourceBytes, VideoCompressHelper::kSkipBelowBytes);
        // The whole source is kept in memory so that it can be compared byte for byte after the
        // run.
        const QByteArray before = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // Created anew for each case, after the clip is made, so the full comparison at the end
        // sees only this run's lines.
        DebugLines debug;
        std::vector<double> progress;
        const std::optional<QString> answer = compress(path, c.quality, &progress);
        ASSERT_TRUE(answer.has_value());
        // The source path as the answer would mean that compression was skipped or failed.
        ASSERT_NE(*answer, path);
        EXPECT_TRUE(
            answer->startsWith(QDir(QDir::tempPath()).filePath(QStringLiteral("telvi_video_compress/"))));
        EXPECT_TRUE(answer->endsWith(QStringLiteral(".mp4")));
        const qint64 outputBytes = QFileInfo(*answer).size();
        EXPECT_LT(outputBytes, sourceBytes);

        const video_clips::ReadBack read = video_clips::readBack(*answer);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.videoCodec, QStringLiteral("h264"));
        EXPECT_EQ(read.audioCodec, c.sound ? QStringLiteral("aac") : QString());
        if (c.sound)
            EXPECT_EQ(read.audioProfile, 1); // AAC-LC
        EXPECT_NEAR(read.frameRate, 30.0, 0.01);
        EXPECT_TRUE(read.constantRate);
        // One second at 30 frames per second. The silent clip has about 25 pictures in its source,
        // so reaching 30 means that pictures were repeated or added.
        EXPECT_NEAR(read.pictures, 30, 1);
        EXPECT_TRUE(read.indexFirst);
        // The turn is now in the pixels. If the flag were kept too, players would turn the picture
        // a second time.
        EXPECT_EQ(read.rotation, 0);
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.height, c.height);
        // The width and height expected above are fixed numbers. This ties them to the limit the
        // preset itself declares.
        EXPECT_LE(std::max(read.width, read.height), VideoProcessingService::settings(c.quality).longSide);

        // Whole percentages of the duration as they rise while the clip is encoded, then 100 once.
        ASSERT_GT(progress.size(), 2u);
        // Stops before the last entry, which must be the single 100 checked after the loop.
        for (size_t i = 0; i + 1 < progress.size(); ++i) {
            EXPECT_EQ(progress[i], std::floor(progress[i]));
            EXPECT_LT(progress[i], 100.0);
        }
        EXPECT_EQ(progress.back(), 100.0);
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 100.0), 1);
        // Strictly rising, so a percentage that was already reported is not sent again.
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_GT(progress[i], progress[i - 1]);

        QFile source(path);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_EQ(source.readAll(), before);

        // The logged ratio is the share saved, not the share left: from 10 MB down to 4 MB it
        // reads 60.0.
        const QString ratio =
            QString::number(double(sourceBytes - outputBytes) / double(sourceBytes) * 100.0, 'f', 1);
        const auto mb = [](qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 2); };
        EXPECT_EQ(debug.lines,
                  QStringList({QStringLiteral("开始压缩视频: ") + path + QStringLiteral(" (") +
                                   mb(sourceBytes) + QStringLiteral(" MB)"),
                               QStringLiteral("压缩完成:"),
                               QStringLiteral("  原始大小: ") + mb(sourceBytes) + QStringLiteral(" MB"),
                               QStringLiteral("  压缩后大小: ") + mb(outputBytes) + QStringLiteral(" MB"),
                               QStringLiteral("  压缩率: ") + ratio + QStringLiteral("%"),
                               QStringLiteral("  输出路径: ") + *answer}));
    }
}

TEST(VideoCompressTest, ASecondCallWhileOneRunsAnswersItsSource)
{
    RealHost host;
    const QString first = clip(QStringLiteral("first.mp4"), grainy(QStringLiteral("mp4"), 640, 360));
    const QString second = clip(QStringLiteral("second.mp4"), grainy(QStringLiteral("mp4"), 640, 360));
    std::optional<QString> firstAnswer;
    // Shows that the second call was answered while the first was still at work, and later ends
    // the wait for the first.
    bool firstDone = false;
    auto running = [&]() -> QCoro::Task<void> {
        auto task = VideoCompressHelper::compressVideoFile(first, {}, Quality::Low); // docs/coroutines.md
        firstAnswer = co_await std::move(task);
        firstDone = true;
    }();
    // Starts after the first call has logged its opening line, so entry 0 below belongs to the
    // second call.
    DebugLines debug;
    // QCoro tasks start running when they are created, so the first compression already holds the
    // service. The second is refused as busy, and the helper turns that into its own source path.
    EXPECT_EQ(compress(second, Quality::Low), second);
    EXPECT_FALSE(firstDone);
    // At least three, not exactly three, because the first call may log its own lines while the
    // second is being waited for.
    ASSERT_GE(debug.lines.size(), 3);
    EXPECT_TRUE(debug.lines[1].startsWith(QStringLiteral("视频压缩异常: "))) << debug.lines[1].toStdString();
    EXPECT_TRUE(debug.lines[2].startsWith(QStringLiteral("堆栈跟踪: ")));
    ASSERT_TRUE(test_wait::until([&] { return firstDone; }, 60000));
    ASSERT_TRUE(firstAnswer.has_value());
    EXPECT_NE(*firstAnswer, first);
    EXPECT_TRUE(video_clips::readBack(*firstAnswer).ok);
    // Only the first call leaves a file behind; the refused one must not create any.
    EXPECT_EQ(compressOutputs().size(), 1);
}

TEST(VideoCompressTest, ATextFileIsTheAnswerAndLeavesNoOutput)
{
    RealHost host;
    // At 6 MB the file is over the skip limit, so its content really reaches the plugin and fails
    // there.
    const QString path = textFile(QStringLiteral("notes.mp4"), 6 * 1048576);
    DebugLines debug;
    std::vector<double> progress;
    EXPECT_EQ(compress(path, Quality::Default, &progress), path);
    // Some progress may have been reported before the failure, but 100 is kept for a finished
    // output.
    EXPECT_TRUE(std::find(progress.begin(), progress.end(), 100.0) == progress.end());
    ASSERT_EQ(debug.lines.size(), 3);
    EXPECT_TRUE(debug.lines[1].startsWith(QStringLiteral("视频压缩异常: ")));
    EXPECT_TRUE(debug.lines[2].startsWith(QStringLiteral("堆栈跟踪: ")));
    EXPECT_TRUE(compressOutputs().isEmpty());
}

TEST(VideoCompressTest, AnAnswerWithoutAUsableOutputGivesTheSource)
{
    // Three ways to end without a usable file: a path where nothing exists, no failure but no path
    // either, and a reported failure. Each has its own log line, and all three give back the
    // source.
    const struct {
        const char *name;
        VideoProcessingService::Output answer;
        QString line;
    } cases[] = {
        {"missing output",
         {VideoProcessingService::Failure::None, {}, {}, QStringLiteral("/nonexistent/x.mp4")},
         QStringLiteral("压缩后的文件不存在")},
        {"no path", {}, QStringLiteral("视频压缩失败")},
        {"busy",
         {VideoProcessingService::Failure::Busy, QStringLiteral("busy"), QStringLiteral("compress"), {}},
         QStringLiteral("视频压缩异常: busy")},
    };
    const QString path = textFile(QStringLiteral("fake.mp4"), 5 * 1048576); // exactly 5 MB is compressed
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeCompressor>();
        fake->answer = c.answer;
        VideoHost<FakeCompressor> host(fake);
        DebugLines debug;
        std::vector<double> progress;
        EXPECT_EQ(compress(path, Quality::Medium, &progress), path);
        // Proves that the file of exactly 5 MB went to the compressor and that the failure was not
        // tried again.
        EXPECT_EQ(fake->calls, 1);
        EXPECT_TRUE(std::find(progress.begin(), progress.end(), 100.0) == progress.end());
        ASSERT_GE(debug.lines.size(), 2);
        EXPECT_EQ(debug.lines[0], QStringLiteral("开始压缩视频: ") + path + QStringLiteral(" (5.00 MB)"));
        EXPECT_EQ(debug.lines[1], c.line);
        // Progress queued before the answer is never delivered after it.
        QCoreApplication::processEvents();
        // The fake reported 0.5 before it answered. Handling the pending events first makes sure
        // that the value was dropped and is not merely late.
        EXPECT_TRUE(progress.empty());
    }
}

TEST(VideoProbeTest, ReadsDurationAndDisplaySize)
{
    RealHost host;
    video_clips::Spec plain;
    plain.seconds = 2.5;
    video_clips::Spec mov = plain;
    mov.container = QStringLiteral("mov");
    video_clips::Spec turned = plain;
    // Stored as 320 by 240 with a quarter turn, so the probe must report 240 by 320.
    turned.rotation = 90;
    video_clips::Spec silent = plain;
    silent.sound = false;
    silent.width = 160;
    silent.height = 96;
    const struct {
        const char *name;
        video_clips::Spec spec;
        int width, height;
    } cases[] = {{"plain.mp4", plain, 320, 240},
                 {"plain.mov", mov, 320, 240},
                 {"turned.mp4", turned, 240, 320},
                 {"silent.mp4", silent, 160, 96}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = clip(QString::fromUtf8(c.name), c.spec);
        const Probed probed = probeOf(path);
        ASSERT_TRUE(probed.probe.has_value());
        const VideoProbe &probe = *probed.probe;
        EXPECT_NEAR(double(probe.durationMs), 2500.0, 100.0);
        // Seconds are cut off, so 2.5 s reads 00:02. Any duration within the tolerance above, from
        // 2400 to 2600 ms, gives the same text.
        EXPECT_EQ(probe.duration, QStringLiteral("00:02"));
        EXPECT_EQ(probe.width, c.width);
        EXPECT_EQ(probe.height, c.height);
    }
}

TEST(VideoProbeTest, UnreadableFilesAreSaidToBeUnreadable)
{
    RealHost host;
    const QString whole = clip(QStringLiteral("whole.mp4"), video_clips::Spec{});
    const QString cut = QDir(QDir::tempPath()).filePath(QStringLiteral("cut.mp4"));
    // A clip that begins like a real one but ends too early, unlike the text file, which was never
    // a video.
    ASSERT_TRUE(video_clips::truncatedCopy(whole, cut, 0.5));
    const QString paths[] = {cut, textFile(QStringLiteral("text.mp4"), 4096),
                             QDir(QDir::tempPath()).filePath(QStringLiteral("missing.mp4"))};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const Probed probed = probeOf(path);
        EXPECT_FALSE(probed.probe.has_value());
        ASSERT_TRUE(probed.error.has_value());
        // The three causes differ, yet the user sees one and the same message. The detail for the
        // log is in cause(), which must not be empty.
        EXPECT_EQ(probed.error->userText(), S::current()->video_unreadable());
        EXPECT_FALSE(probed.error->cause().isEmpty());
    }
}

TEST(VideoCoverTest, WritesANewJpegOfTheDisplaySizePerCall)
{
    RealHost host;
    video_clips::Spec turned;
    turned.rotation = 90;
    video_clips::Spec mov;
    mov.container = QStringLiteral("mov");
    mov.sound = false;
    const struct {
        const char *name;
        video_clips::Spec spec;
        QSize size;
    } cases[] = {{"plain.mp4", video_clips::Spec{}, QSize(320, 240)},
                 {"turned.mp4", turned, QSize(240, 320)},
                 {"silent.mov", mov, QSize(320, 240)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = clip(QString::fromUtf8(c.name), c.spec);
        DebugLines debug;
        // Two calls on the same source must give two files, so a later cover cannot overwrite one
        // that is still in use.
        const std::optional<QString> first = QCoro::waitFor(VideoUtils::extractVideoFirstFrame(path));
        const std::optional<QString> second = QCoro::waitFor(VideoUtils::extractVideoFirstFrame(path));
        ASSERT_TRUE(first && second);
        EXPECT_NE(*first, *second);
        EXPECT_EQ(QFileInfo(*first).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(*first).fileName().startsWith(QStringLiteral("video_cover_")));
        QImageReader reader(*first);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        // The cover has the size as shown, so the turned clip gives 240 by 320.
        EXPECT_EQ(reader.size(), c.size);
        EXPECT_EQ(debug.lines, QStringList({QStringLiteral("视频封面提取成功，路径：") + *first,
                                            QStringLiteral("视频封面提取成功，路径：") + *second}));
    }
}

TEST(VideoCoverTest, NoCoverForWhatIsNoVideo)
{
    RealHost host;
    const QString missing = QDir(QDir::tempPath()).filePath(QStringLiteral("missing.mp4"));
    const QString text = textFile(QStringLiteral("text.mp4"), 4096);
    {
        // A scope of its own ends this log collector before the next one starts, so the counts
        // below do not include these lines.
        DebugLines debug;
        // An empty path and a missing file are each told apart by their own message, and neither
        // gets as far as the stack trace that an exception logs.
        EXPECT_EQ(QCoro::waitFor(VideoUtils::extractVideoFirstFrame(QString())), std::nullopt);
        EXPECT_EQ(QCoro::waitFor(VideoUtils::extractVideoFirstFrame(missing)), std::nullopt);
        EXPECT_EQ(debug.lines,
                  QStringList({QStringLiteral("提取视频封面失败：视频路径为空"),
                               QStringLiteral("提取视频封面失败：视频文件不存在，路径：") + missing}));
    }
    DebugLines debug;
    EXPECT_EQ(QCoro::waitFor(VideoUtils::extractVideoFirstFrame(text)), std::nullopt);
    ASSERT_EQ(debug.lines.size(), 2);
    EXPECT_TRUE(debug.lines[0].startsWith(QStringLiteral("提取视频封面异常：")));
    EXPECT_TRUE(debug.lines[1].startsWith(QStringLiteral("异常堆栈：")));
    // A failed extraction must not leave a started cover file behind.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("video_cover_*")}, QDir::Files).isEmpty());
}

// The moving square of a generated clip starts at the left edge, a third of the way down; turned 90°
// clockwise for display it is at the top, right of the middle. A picture turned the wrong way has it at the
// bottom.
TEST(VideoProcessingPluginTest, TurnedClipsComeOutUpright)
{
    VideoProcessingPlugin plugin;
    video_clips::Spec spec;
    spec.rotation = 90;
    spec.sound = false;
    const QString path = clip(QStringLiteral("upright.mp4"), spec);
    const QString compressed = QDir(QDir::tempPath()).filePath(QStringLiteral("upright_out.mp4"));
    // result() blocks until the run is over, so the output file can be read straight afterwards.
    // The progress and cancel callbacks are left empty, which the plugin has to accept.
    ASSERT_EQ(plugin.compress(path, compressed, Quality::Default, 30, {}, {}).result().failure,
              VideoProcessingService::Failure::None);
    EXPECT_EQ(video_clips::readBack(compressed).rotation, 0);
    // The source still carries its rotation flag while the compressed copy has turned pixels and
    // no flag. The same checks on both covers show that either way gives an upright picture.
    for (const QString &source : {path, compressed}) {
        SCOPED_TRACE(source.toStdString());
        const QString cover = source + QStringLiteral(".jpg");
        ASSERT_EQ(plugin.firstFrame(source, cover, 90).result().failure,
                  VideoProcessingService::Failure::None);
        const QImage picture(cover);
        ASSERT_EQ(picture.size(), QSize(240, 320));
        // Source square: x 0..32, y 80..112 of 320 × 240; clockwise it lands at x 128..160, y 0..32. It is
        // one bright level, where the ramp around it changes across every block of its size.
        const auto spread = [&](QRect block) {
            // The difference between the brightest and darkest grey in the block, near 0 for an
            // even area. The start values 255 and 0 are replaced by the first pixel.
            int low = 255, high = 0;
            for (int y = block.top(); y <= block.bottom(); ++y)
                for (int x = block.left(); x <= block.right(); ++x) {
                    low = std::min(low, qGray(picture.pixel(x, y)));
                    high = std::max(high, qGray(picture.pixel(x, y)));
                }
            return high - low;
        };
        // The centre of the place where the square should land, x 128 to 160 and y 0 to 32.
        EXPECT_GT(qGray(picture.pixel(144, 16)), 180);
        // Four pixels inside the square on each side, to stay clear of the edges that lossy
        // compression blurs.
        EXPECT_LT(spread(QRect(132, 4, 24, 24)), 20);
        // A counter-clockwise turn would put the square at x 80 to 112 and y 288 to 320. This
        // block is inset by the same four pixels and must show the uneven ramp instead.
        EXPECT_GT(spread(QRect(84, 292, 24, 24)), 30)
            << "the square is where a counter-clockwise turn puts it";
    }
}

TEST(VideoProcessingPluginTest, ACancelledRunLeavesNoOutput)
{
    VideoProcessingPlugin plugin;
    const QString path = clip(QStringLiteral("cancel.mp4"), grainy(QStringLiteral("mp4"), 320, 240));
    const QString target = QDir(QDir::tempPath()).filePath(QStringLiteral("cancelled.mp4"));
    int packets = 0;
    // The cancel callback answers no three times and yes on its fourth call.
    auto future = plugin.compress(path, target, VideoProcessingService::Preset::Low, 30, {},
                                  [&packets] { return ++packets > 3; });
    const VideoProcessingService::Output output = future.result();
    EXPECT_EQ(output.failure, VideoProcessingService::Failure::Cancelled);
    // Exactly 4, so the run stopped at the first yes and did not ask again.
    EXPECT_EQ(packets, 4);
    // Output written before the cancel must be removed, so a partial file is never taken for a
    // result.
    EXPECT_FALSE(QFile::exists(target));
    // The next compression is accepted again.
    auto next = plugin.compress(path, target, VideoProcessingService::Preset::Low, 30, {}, {});
    EXPECT_EQ(next.result().failure, VideoProcessingService::Failure::None);
    // The same target path is used again, so the cancelled run must not have left anything that
    // blocks it.
    EXPECT_TRUE(QFile::exists(target));
}
