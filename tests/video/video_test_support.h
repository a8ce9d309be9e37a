/*
 * Sets up and inspects tests of video handling. The two scoped types change process-wide state in
 * their constructors and undo it in their destructors, so each must stay alive while the code it
 * serves runs. The helpers write input files to the temporary folder and list what lies in the
 * output folder there.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/services/video_processing_service.h"
#include "tests/support/video_clips.h"

namespace video_test {

// The debug output written while it lives.
class DebugLines {
public:
    DebugLines()
    {
        current() = this;
        // The handler is a plain function pointer, so the lambda can capture nothing and finds its
        // object through current(). That one slot serves one live capture at a time.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (current())
                current()->lines << text;
        });
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;

    QStringList lines;

private:
    static DebugLines *&current()
    {
        static DebugLines *capture = nullptr;
        return capture;
    }
    QtMessageHandler m_previous = nullptr;
};

// The app's plugin registrar for one test, holding `service` as its video service.
template <typename Service> class VideoHost {
public:
    explicit VideoHost(std::shared_ptr<Service> service) : service(std::move(service))
    {
        // Registered under the base type, whatever Service is; `this->` matters because the
        // parameter of the same name has already been moved from.
        registrar.registerService<VideoProcessingService>(this->service);
        app_state::setHost(nullptr, &registrar);
    }
    ~VideoHost() { app_state::setHost(nullptr, nullptr); }

    PluginRegistrar registrar;
    std::shared_ptr<Service> service;
};

// A clip in the test's own temporary folder.
inline QString clip(const QString &name, const video_clips::Spec &spec)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    const QString failed = video_clips::write(path, spec);
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    return path;
}

inline QString textFile(const QString &name, qint64 bytes)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray line("this is a text file, not a video\n");
    // The last piece is cut to fit: 40 bytes become one 33-byte line and 7 bytes more.
    for (qint64 written = 0; written < bytes; written += line.size())
        file.write(line.left(int(std::min<qint64>(line.size(), bytes - written))));
    return path;
}

inline QStringList compressOutputs()
{
    return QDir(QDir(QDir::tempPath()).filePath(QStringLiteral("telvi_video_compress")))
        .entryList(QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace video_test
