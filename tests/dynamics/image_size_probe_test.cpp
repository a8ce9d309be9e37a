// The post editor's picture-size probe fetches under the one download rule: a whole picture measures, a
// lying server measures nothing and costs at most the limits.
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "app/dynamics/vm/public_vm.h"
#include "tests/support/http_test_support.h"
#include "tests/support/scripted_tcp_server.h"

namespace image_size_probe_test {

using namespace std::chrono_literals;

class ImageSizeProbeTest : public HttpTestBase {
protected:
    void TearDown() override
    {
        // The limits are static and shared by the whole process. Without this step the 300 ms set
        // by the test would also rule fetches in later tests.
        PublicVm::imageSizeLimits = bounded_download::kPictures;
        HttpTestBase::TearDown();
    }
};

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An empty length leaves the header out, so the client cannot know the size beforehand and the
// body lasts until the connection ends.
QByteArray head(const QByteArray &length)
{
    QByteArray h("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n");
    if (!length.isEmpty())
        h += "Content-Length: " + length + "\r\n";
    return h + "\r\n";
}

TEST_F(ImageSizeProbeTest, AWholePictureMeasuresAndALyingServerMeasuresNothing)
{
    // A byte every 10 ms against a whole fetch of 300 ms stands for a byte every 10 s against a minute.
    PublicVm::imageSizeLimits = bounded_download::Limits{512 * 1024, 300ms};
    const QByteArray png = pngOf(QSize(20, 10));
    const struct {
        const char *what;
        ScriptedTcpServer::Action action;
        QByteArray raw;
        int width, height;
    } cases[] = {
        {"a whole picture", ScriptedTcpServer::Action::sendRaw, head(QByteArray::number(png.size())) + png, 20,
         10},
        {"a picture short of its declared length", ScriptedTcpServer::Action::sendRawThenReset,
         head(QByteArray::number(png.size() + 50)) + png, 0, 0},
        {"one byte at a time", ScriptedTcpServer::Action::drip, head(QByteArray()), 0, 0},
        {"an endless body", ScriptedTcpServer::Action::streamForever, head(QByteArray()), 0, 0},
        {"an endless body under a small declared length", ScriptedTcpServer::Action::streamForever,
         head("1000"), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTcpServer server;
        ASSERT_NE(server.start(), 0);
        // At one byte every 10 ms, the whole-fetch limit of 300 ms is reached after about 30
        // bytes, long before the fetch could end by itself.
        server.setDripInterval(10);
        server.script(c.action, c.raw);
        const ImgSize size = run(PublicVm::getImageSize(server.baseUrl() + QStringLiteral("/p.png")), 20000);
        // A missing width or height reads as -1 and fails every case, so a failed measurement has
        // to report 0 by 0 and not an empty size.
        EXPECT_EQ(size.width.value_or(-1), c.width);
        EXPECT_EQ(size.height.value_or(-1), c.height);
    }
}

} // namespace image_size_probe_test
