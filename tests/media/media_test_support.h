#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

#include "app/utils/app_clock.h"
#include "app/utils/oss_client.h"
#include "devservice/dev_service.h"
#include "devservice/oss_bucket.h"
#include "tests/support/scoped_env.h"

namespace media_test {

inline const char kBucketName[] = "telvi-media";

// The storage settings pointed at the test's devservice (bucket on the same address), the client bound to
// its token endpoint, for one scope. The bucket's clock follows the app's, as a service's and a client's
// clocks agree: a test that fixes the app's clock still has its uploads' dates accepted.
class BucketSettings {
public:
    explicit BucketSettings(DevService &dev)
        : m_host("TELVI_OSS_BUCKET_HOST", dev.baseUrl().toUtf8()),
          m_name("TELVI_OSS_BUCKET_NAME", kBucketName)
    {
        OssClient::bindTokenEndpoint(dev.baseUrl() + QLatin1Char('/') + QLatin1String(OssBucket::kTokenPath));
        OssBucket::of(dev).setClock([] { return app_clock::now(); });
    }

private:
    ScopedEnv m_host;
    ScopedEnv m_name;
};

// Every message the process prints while it lives (debug, warning, ...), for the checks that no secret
// reaches the output.
class CapturedOutput {
public:
    CapturedOutput()
    {
        current() = this;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (current())
                current()->lines << text;
        });
    }
    ~CapturedOutput()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;

    QString all() const { return lines.join(QLatin1Char('\n')); }
    QStringList lines;

private:
    static CapturedOutput *&current()
    {
        static CapturedOutput *capture = nullptr;
        return capture;
    }
    QtMessageHandler m_previous = nullptr;
};

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace media_test
