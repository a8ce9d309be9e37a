#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/components/svga/svga_movie.h"
#include "tests/support/svga_writer.h"

namespace {

// The seeds of the decoder's fuzz harness, as the writer makes them: a first byte picks the form (even: the
// protobuf, compressed by the harness; odd: the file).
std::vector<std::pair<QString, QByteArray>> expectedSeeds()
{
    using namespace svga_writer;
    Movie plain = sampleMovie(2);
    Movie vectorOnly = sampleMovie(3);
    vectorOnly.images.clear();
    vectorOnly.sprites = {vectorOnly.sprites[2]};
    return {
        {QStringLiteral("sample_protobuf"), QByteArray(1, '\0') + protobuf(plain)},
        {QStringLiteral("sample_file"), QByteArray(1, '\1') + write(plain)},
        {QStringLiteral("vector_protobuf"), QByteArray(1, '\0') + protobuf(vectorOnly)},
    };
}

} // namespace

// Each seed in the repository is there and decodes (so the search starts from movies that play).
// TELVI_WRITE_SVGA_SEEDS=1 writes them afresh from the writer.
TEST(SvgaFuzzSeeds, AreTheWritersMoviesAndDecode)
{
    const QDir dir(qEnvironmentVariable("TELVI_TEST_SOURCE_DIR") +
                   QStringLiteral("/fuzz/corpus/svga_decode"));
    const bool write = qEnvironmentVariable("TELVI_WRITE_SVGA_SEEDS") == QLatin1String("1");
    for (const auto &[name, bytes] : expectedSeeds()) {
        QFile file(dir.filePath(name));
        if (write) {
            QDir().mkpath(dir.path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray seed = file.readAll();
        ASSERT_FALSE(seed.isEmpty()) << name.toStdString();
        const QByteArray body = seed.mid(1);
        SvgaMovie movie;
        EXPECT_NO_THROW(movie = SvgaMovie::decode(seed[0] % 2 == 0 ? svga_writer::compress(body) : body))
            << name.toStdString();
        EXPECT_GE(movie.sprites().size(), 1) << name.toStdString();
    }
}
