// Every user-made message type, own and others', light and dark, painted by the delegate in a list view:
// the picture is taken and each shown text must have a glyph for every character (no missing-glyph box)
// in the font the rows use, Chinese, Latin and emoji alike. Set ROWS_SHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QListView>
#include <QPainter>
#include <QRawFont>
#include <QStandardItemModel>
#include <QTextLayout>

#include "app/views/chat/rows/chat_item_delegate.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/wait_until.h"

namespace rows_screenshot_test {

using namespace chat_rows;
using namespace rows_test;

namespace {

constexpr int kRole = Qt::UserRole + 3;

QList<ChatRecord> everyType(bool own)
{
    const QList<std::pair<std::int64_t, QString>> bodies = {
        {0, QStringLiteral("你好 Hello 😀 这是一条比较长的消息，看看它怎样换行 wrap")},
        {1, QStringLiteral("https://example.com/p.jpg")},
        {2, QStringLiteral(R"({"voiceUrl":"v","voiceDuration":12})")},
        {5, QStringLiteral(R"({"fileName":"季度报告 Q4.pdf","fileLength":"1048576","fileUrl":"f"})")},
        {6, QStringLiteral(R"({"videoUrl":"v","videoUrlCover":""})")},
        {7, QStringLiteral(R"({"userId":"u9","nickName":"老张 Zhang"})")},
        {8, QStringLiteral(R"({"title":"人民广场","address":"上海市黄浦区"})")},
        {9, QStringLiteral(R"({"reply":"原来的话","msg":"我同意 👍","replyName":"小李","replyType":0})")},
        {10, QStringLiteral(R"({"content":"@小李 看这里"})")},
        {11, QStringLiteral(R"({"type":2,"fromName":"甲","toName":"乙","chatType":0,"message":[]})")},
        {13, QStringLiteral(R"({"mode":2,"fromUserId":"peer","toUserId":"me","type":4,"time":"03:12"})")},
        {14, QStringLiteral(R"({"name":"绿茶","price":"19.90","orderNo":"N1"})")},
        {17,
         QStringLiteral(
             R"({"liveRoomTitle":"晚间直播","liveDescription":"聊聊天 🎤","liveRoomCode":"RC","liveRoomNo":"1"})")},
        {18, QStringLiteral(R"({"id":7,"name":"短剧","episodes":20,"tags":"都市","playedCount":300})")},
        {19, QStringLiteral(R"({"name":"读书会","description":"每周一本"})")},
        {20, QStringLiteral("本周五团建 🎉")},
    };
    QList<ChatRecord> records;
    for (const auto &[type, text] : bodies) {
        ChatRecord r = record(type, text, own, 2);
        if (type == 0 && own)
            r.bubble = 3; // one stored picture bubble
        records << r;
    }
    return records;
}

// Characters the font (with its fallbacks) has no glyph for.
QString missingGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    QString missing;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                missing += QStringLiteral("[notdef in %1]").arg(run.rawFont().familyName());
        }
    }
    return missing;
}

} // namespace

TEST(RowsScreenshotTest, EveryTypeBothSidesLightAndDark)
{
    loadChinese();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        QListView view;
        view.resize(640, 5200);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, dark ? QColor(0x12, 0x12, 0x12) : QColor(0xF5, 0xF5, 0xF5));
        view.setPalette(palette);
        auto *model = new QStandardItemModel(&view);
        for (bool own : {false, true}) {
            for (const ChatRecord &r : everyType(own)) {
                auto *item = new QStandardItem;
                item->setData(QVariant::fromValue(r), kRole);
                model->appendRow(item);
            }
        }
        view.setModel(model);
        auto *delegate = new ChatItemDelegate(&view, kRole);
        delegate->setEnvironment([dark](const QFont &font, qreal dpr) {
            // Light: a chosen picture bubble; dark: the plain boxes.
            ChatRowEnv e = env(dark ? -1 : 5);
            e.font = font;
            e.dpr = dpr;
            e.dark = dark;
            e.card = dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(Qt::white);
            e.onSurface = dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x33, 0x33, 0x33);
            e.divider = dark ? QColor(0x44, 0x44, 0x44) : QColor(0xE5, 0xE5, 0xE5);
            return e;
        });
        // Pictures as they would arrive: a gradient for network ones, the real bubble backgrounds.
        delegate->setImageSource([](const Element &e, const QSize &size) {
            if (e.kind == ElementKind::BubbleImage)
                return QImage(e.source);
            QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, image.width(), image.height());
            gradient.setColorAt(0, QColor(0x8E, 0xC5, 0xFC));
            gradient.setColorAt(1, QColor(0xE0, 0xC3, 0xFC));
            painter.fillRect(image.rect(), gradient);
            return image;
        });
        view.show();
        test_wait::drain();
        const QImage shot = view.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        if (const QByteArray dir = qgetenv("ROWS_SHOT_DIR"); !dir.isEmpty())
            shot.save(
                QDir(QString::fromLocal8Bit(dir))
                    .filePath(dark ? QStringLiteral("rows_dark.png") : QStringLiteral("rows_light.png")));
        // Every row's texts have their glyphs, in the fonts the rows paint with.
        for (int row = 0; row < model->rowCount(); ++row) {
            const RowViewModel vm = delegate->viewModel(model->index(row, 0));
            ASSERT_FALSE(vm.texts.isEmpty()) << row;
            for (const Element &e : vm.elements) {
                if (e.kind == ElementKind::Text && !e.text.isEmpty()) {
                    EXPECT_EQ(missingGlyphs(e.text, e.font), QString()) << e.text.toStdString();
                }
            }
        }
        // The rows were painted: much of the picture is not the list's background, and in the dark list
        // (no chosen bubble) the own decorated bubbles are the plain blue box.
        const QRgb background = palette.color(QPalette::Base).rgba();
        int painted = 0, blue = 0, sampled = 0;
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                ++sampled;
                painted += shot.pixel(x, y) != background;
                blue += shot.pixel(x, y) == 0xFF487BDFu;
            }
        }
        EXPECT_GT(painted, sampled / 10);
        if (dark) {
            EXPECT_GT(blue, 2000);
        }
    }
}

} // namespace rows_screenshot_test
