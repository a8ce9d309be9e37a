// Emoji come out in colour wherever text is painted: message bubbles, group name lines, conversation
// titles and previews, elided labels and the composer, in the light and the dark theme. The pictures are
// checked pixel by pixel on a grinning face, a thumb with a skin tone and a family joined by ZWJ: under the
// face and the thumb there must be clearly saturated warm pixels (the yellow face, the skin tone), which a
// black-and-white face in the text colour does not have, and the family must be one picture, not its three
// members. Set EMOJI_SHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QHash>
#include <QListView>
#include <QPainter>
#include <QRawFont>
#include <QStandardItemModel>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

#include "app/components/elided_label.h"
#include "app/components/f_nav_bar.h"
#include "app/components/marquee_text.h"
#include "app/styles/emoji_text.h"
#include "app/styles/f_style.h"
#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/rows/chat_row_painter.h"
#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_row_delegate.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/wait_until.h"

namespace emoji_colour_test {

namespace {

const QString kFamily = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString kEmoji = QString::fromUtf8("\U0001F600\U0001F44D\U0001F3FD") + kFamily;

struct Theme {
    const char *name;
    bool dark;
    QColor background;
    QColor card;
    QColor text;
};

const Theme kThemes[] = {
    {"light", false, QColor(0xF5, 0xF5, 0xF5), QColor(Qt::white), QColor(0x33, 0x33, 0x33)},
    {"dark", true, QColor(0x12, 0x12, 0x12), QColor(0x2C, 0x2C, 0x2E), QColor(0xEE, 0xEE, 0xEE)},
};

// A clearly saturated warm pixel: the yellow of the faces and the skin tone (hue 10..75 degrees). Neither
// the grey or white text, nor the blue own bubble, nor their anti-aliased edges have one.
bool warm(const QColor &c)
{
    float h = 0, s = 0, v = 0;
    c.getHsvF(&h, &s, &v);
    return h >= 0 && s >= 0.35f && v >= 0.35f && h * 360 >= 10 && h * 360 <= 75;
}

int warmPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += warm(image.pixelColor(x, y));
    }
    return n;
}

// The horizontal extent of each visible grapheme cluster of `text` laid out in `font` from x = 0, as the
// painting helpers lay it out (zero-width characters have no extent and are left out).
QList<std::pair<qreal, qreal>> clusterSpans(const QFont &font, const QString &text)
{
    const EmojiText::Prepared prepared = EmojiText::prepare(text, font);
    QTextLayout layout(prepared.text, font);
    layout.setFormats(prepared.formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<std::pair<qreal, qreal>> spans;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, prepared.text);
    int previous = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        const qreal from = line.cursorToX(previous), to = line.cursorToX(int(at));
        if (to - from >= 2)
            spans.push_back({from, to});
        previous = int(at);
    }
    return spans;
}

// The horizontal extent [left, right] of what is drawn in `area`: pixels clearly unlike the area's most
// common colour (its background). Empty (left > right) when nothing is drawn.
std::pair<int, int> inkExtent(const QImage &image, const QRect &area)
{
    const QRect inside = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int left = inside.right() + 1, right = inside.left() - 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int diff = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                             std::abs(qBlue(p) - qBlue(background));
            if (diff > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

// Checks the painted kEmoji in its glyph area `area` (laid out from its top left): the face and the thumb
// each hold warm pixels in their cells, and the family is one picture in its cell: nothing is drawn past
// it, as a sequence split into its parts would be. (The family's picture itself may be grey in the colour
// face; the shaping test checks it comes from that face.)
void expectEachInColour(const QImage &image, const QFont &font, const QString &text, const QRect &area,
                        const char *where)
{
    SCOPED_TRACE(where);
    const QList<std::pair<qreal, qreal>> spans = clusterSpans(font, text);
    ASSERT_EQ(spans.size(), 3) << "three pictures, none split";
    QList<QRect> cells;
    for (const auto &[from, to] : spans)
        cells << QRect(area.left() + int(std::ceil(from)) + 1, area.top(), std::max(1, int(to - from) - 2),
                       area.height());
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(warmPixels(image, cells[i]), 12)
            << "no colour under emoji " << i << " at x " << cells[i].x();
    const auto [left, right] = inkExtent(image, area);
    ASSERT_LE(left, right) << "nothing drawn";
    EXPECT_GE(left, area.left() + int(spans.first().first) - 1);
    EXPECT_LE(right, area.left() + int(std::ceil(spans.last().second)) + 1) << "drawn past the family";
    EXPECT_GE(right, cells[2].left() + cells[2].width() / 2) << "the family is not drawn";
}

void keep(const QImage &image, const QString &name)
{
    if (const QByteArray dir = qgetenv("EMOJI_SHOT_DIR"); !dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

ChatRowEnv rowEnv(const Theme &theme, const QFont &font)
{
    ChatRowEnv e = rows_test::env();
    e.font = font;
    e.dark = theme.dark;
    e.card = theme.card;
    e.onSurface = theme.text;
    e.divider = theme.dark ? QColor(0x44, 0x44, 0x44) : QColor(0xE5, 0xE5, 0xE5);
    return e;
}

QImage paintRow(const chat_rows::RowViewModel &vm, const Theme &theme)
{
    QImage image(vm.width, vm.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(theme.background);
    QPainter painter(&image);
    ChatRowPainter::paint(
        painter, vm, QPointF(0, 0), [](const chat_rows::Element &, const QSize &) { return QImage(); },
        QRect(), theme.dark);
    return image;
}

// The body fonts the rows meet: the application's (whose family may hold black-and-white emoji faces)
// and the Chinese face the desktop prefers.
QList<QFont> bodyFonts()
{
    QFont cjk(QStringLiteral("Noto Sans CJK SC"));
    cjk.setPixelSize(15);
    QFont app = QApplication::font();
    app.setPixelSize(15);
    return {app, cjk};
}

class EmojiColourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rows_test::loadChinese();
        ASSERT_FALSE(EmojiText::colourFamily().isEmpty())
            << "a colour emoji font is installed (scripts/deps)";
    }
};

} // namespace

// Which grapheme clusters are emoji, and the runs of them in a text.
TEST(EmojiTextClusters, EmojiClustersAndTheirRuns)
{
    struct Case {
        QString cluster;
        bool emoji;
    };
    const Case cases[] = {
        {QString::fromUtf8("\U0001F600"), true},           // grinning face
        {QString::fromUtf8("\U0001F44D\U0001F3FD"), true}, // with a skin tone
        {kFamily, true},                                   // joined sequence
        {QString::fromUtf8("\u2764\uFE0F"), true},         // text-default heart asking for emoji
        {QString::fromUtf8("\u2764"), true},               // the heart alone, as the emoji panel gives it
        {QString::fromUtf8("\u2764\uFE0E"), false},        // explicitly text
        {QString::fromUtf8("1\uFE0F\u20E3"), true},        // keycap
        {QStringLiteral("1"), false},                      // a digit is no emoji
        {QStringLiteral("#"), false},                      //
        {QString::fromUtf8("\u00A9"), false},              // copyright sign stays text
        {QString::fromUtf8("\u00A9\uFE0F"), true},         // unless asked for as emoji
        {QString::fromUtf8("\U0001F1E8\U0001F1F3"), true}, // flag
        {QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308"), true}, // rainbow flag
        {QStringLiteral("a"), false},
        {QStringLiteral("你"), false},
        {QString(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EmojiText::isEmojiCluster(c.cluster), c.emoji) << c.cluster.toStdString();
        if (c.emoji) {
            EXPECT_TRUE(EmojiText::mayContainEmoji(c.cluster)) << c.cluster.toStdString();
        }
    }
    EXPECT_FALSE(EmojiText::mayContainEmoji(QStringLiteral("plain 你好 123 ©")));

    // Adjacent emoji make one run; text between them ends it.
    const QString text = QStringLiteral("a") + kEmoji + QStringLiteral("b\u2764c");
    const QList<EmojiText::Range> runs = EmojiText::emojiRanges(text);
    EXPECT_EQ(runs, (QList<EmojiText::Range>{{1, int(kEmoji.size())}, {int(kEmoji.size()) + 2, 1}}));
    EXPECT_TRUE(EmojiText::emojiRanges(QStringLiteral("1 # abc 你好")).isEmpty());
}

// Each sequence comes out of the layout as exactly one glyph of the colour face (not split into its parts,
// not taken from the body font's black-and-white faces); text around it stays in the body font.
TEST_F(EmojiColourTest, EverySequenceIsOneColourGlyph)
{
    const QString sequences[] = {
        QString::fromUtf8("\U0001F600"),
        QString::fromUtf8("\U0001F44D\U0001F3FD"),
        kFamily,
        QString::fromUtf8("\u2764\uFE0F"),
        QString::fromUtf8("\u263A"),
        QString::fromUtf8("1\uFE0F\u20E3"),
        QString::fromUtf8("\U0001F1E8\U0001F1F3"),
        QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308"),
        QString::fromUtf8("\U0001F469\U0001F3FE\u200D\U0001F4BB"),
    };
    for (const QFont &font : bodyFonts()) {
        for (const QString &sequence : sequences) {
            SCOPED_TRACE(font.family().toStdString() + " " + sequence.toStdString());
            const QString text = QStringLiteral("ab ") + sequence + QStringLiteral(" 你好");
            const EmojiText::Prepared prepared = EmojiText::prepare(text, font);
            QTextLayout layout(prepared.text, font);
            layout.setFormats(prepared.formats);
            layout.beginLayout();
            layout.createLine().setLineWidth(10000);
            layout.endLayout();
            int colourGlyphs = 0, otherGlyphs = 0;
            for (const QGlyphRun &run : layout.glyphRuns()) {
                const bool colour = run.rawFont().familyName() == EmojiText::colourFamily();
                for (quint32 glyph : run.glyphIndexes()) {
                    EXPECT_NE(glyph, 0u) << "a missing glyph in " << run.rawFont().familyName().toStdString();
                    (colour ? colourGlyphs : otherGlyphs) += 1;
                }
            }
            EXPECT_EQ(colourGlyphs, 1);
            EXPECT_GE(otherGlyphs, 6); // "ab", the blanks and "你好" in the body font
        }
    }
}

// An elided text never cuts a cluster, fits its width and ends with the ellipsis; a text that fits is
// whole. Measured with the emoji in the colour face.
TEST_F(EmojiColourTest, ElidingKeepsClustersWholeAndFits)
{
    const QString text = QStringLiteral("名字") + kEmoji + QStringLiteral("尾巴") + kEmoji;
    QStringList boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        boundaries << text.left(at);
    for (const QFont &font : bodyFonts()) {
        const qreal full = EmojiText::horizontalAdvance(font, text);
        EXPECT_GT(full, EmojiText::horizontalAdvance(font, QStringLiteral("名字尾巴")) + 5);
        EXPECT_EQ(EmojiText::elidedText(font, text, Qt::ElideRight, full + 1), text);
        const QChar ellipsis(0x2026);
        for (qreal width = 20; width < full; width += 3) {
            const QString shown = EmojiText::elidedText(font, text, Qt::ElideRight, width);
            ASSERT_TRUE(shown.endsWith(ellipsis)) << width;
            EXPECT_TRUE(boundaries.contains(shown.chopped(1)) || shown.size() == 1)
                << "cut inside a cluster at width " << width;
            EXPECT_LE(EmojiText::horizontalAdvance(font, shown), width + 0.5) << width;
        }
        // From the left the tail stays whole.
        const QString left = EmojiText::elidedText(font, text, Qt::ElideLeft, full / 2);
        ASSERT_TRUE(left.startsWith(ellipsis));
        EXPECT_TRUE(text.endsWith(left.mid(1)));
        EXPECT_LE(EmojiText::horizontalAdvance(font, left), full / 2 + 0.5);
    }
}

// What is drawn lies inside the measured rectangle, wrapped or on one line, and a long line is cut at the
// rectangle's sides.
TEST_F(EmojiColourTest, DrawingStaysInsideTheMeasuredRectangle)
{
    const QString text =
        QStringLiteral("一段比较长的文字 ") + kEmoji + QStringLiteral(" 换行 wrap ") + kEmoji;
    for (const QFont &font : bodyFonts()) {
        const QRectF box(10, 10, 120, 400);
        const QRectF measured = EmojiText::boundingRect(font, box, Qt::AlignLeft | Qt::TextWordWrap, text);
        EXPECT_LE(measured.width(), 120.5);
        EXPECT_GT(measured.height(), 2 * QFontMetricsF(font).height()); // wrapped onto several lines
        QImage image(200, 440, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            EmojiText::draw(painter, box, Qt::AlignLeft | Qt::TextWordWrap, text);
        }
        QRect inked;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    inked |= QRect(x, y, 1, 1);
            }
        }
        ASSERT_FALSE(inked.isEmpty());
        EXPECT_TRUE(measured.adjusted(-1, -1, 1, 1).contains(QRectF(inked)))
            << "inked " << inked.x() << "," << inked.y() << " " << inked.width() << "x" << inked.height();
        EXPECT_GT(warmPixels(image, inked), 50);

        // One line in a narrow box: nothing beyond its sides.
        QImage line(200, 60, QImage::Format_ARGB32_Premultiplied);
        line.fill(Qt::white);
        {
            QPainter painter(&line);
            painter.setFont(font);
            painter.setPen(Qt::black);
            EmojiText::draw(painter, QRectF(20, 10, 60, 30), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        for (int y = 0; y < line.height(); ++y) {
            for (int x : {0, 19, 81, 199})
                EXPECT_EQ(line.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
        }
    }
}

// Message bubbles (others' and own) and the group name line, in the light and dark theme.
TEST_F(EmojiColourTest, BubblesAndNameLinesShowEmojiInColour)
{
    for (const Theme &theme : kThemes) {
        for (const QFont &font : bodyFonts()) {
            SCOPED_TRACE(std::string(theme.name) + " " + font.family().toStdString());
            const ChatRowEnv env = rowEnv(theme, font);
            QList<QImage> shots;
            for (bool own : {false, true}) {
                ChatRecord record = rows_test::record(0, kEmoji, own, 2);
                record.senderDisplayName = kEmoji;
                const chat_rows::RowViewModel vm = ChatItemType::layout(record, ChatListParams(), env, 480);
                const QImage image = paintRow(vm, theme);
                shots << image;
                const chat_rows::Element *content = vm.element(QStringLiteral("content"));
                ASSERT_NE(content, nullptr);
                ASSERT_TRUE(content->rich);
                QFont laid = content->font;
                laid.setPixelSize(qRound(content->rich->richText().style.pixelSize));
                expectEachInColour(image, laid, content->rich->richText().text(),
                                   content->rect.toAlignedRect(), own ? "own bubble" : "others' bubble");
                if (!own) {
                    const chat_rows::Element *name = vm.element(QStringLiteral("name"));
                    ASSERT_NE(name, nullptr);
                    EXPECT_EQ(name->text, kEmoji);
                    expectEachInColour(image, name->font, name->text, name->rect.toAlignedRect(),
                                       "name line");
                }
            }
            if (font == bodyFonts().first()) {
                QImage both(480, shots[0].height() + shots[1].height(), QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&both);
                painter.drawImage(0, 0, shots[0]);
                painter.drawImage(0, shots[0].height(), shots[1]);
                painter.end();
                keep(both, QStringLiteral("emoji_rows_%1").arg(QLatin1String(theme.name)));
            }
        }
    }
}

// A conversation row with the emoji in its title and its preview, in the light and dark theme.
TEST_F(EmojiColourTest, ConversationTitleAndPreviewShowEmojiInColour)
{
    for (const Theme &theme : kThemes) {
        SCOPED_TRACE(theme.name);
        QListView view;
        view.resize(360, 3 * SessionRowDelegate::kRowHeight);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, theme.dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
        palette.setColor(QPalette::Text, theme.text);
        view.setPalette(palette);
        auto *model = new QStandardItemModel(&view);
        SessionEntity session;
        session.chatType = 0;
        session.id = QStringLiteral("u1");
        session.nickName = kEmoji;
        session.message = kEmoji;
        session.msgType = 0;
        session.timeText = QStringLiteral("09:30");
        auto *item = new QStandardItem;
        item->setData(QVariant::fromValue(session), SessionFilterModel::SessionRole);
        model->appendRow(item);
        view.setModel(model);
        auto *delegate = new SessionRowDelegate(&view);
        view.setItemDelegate(delegate);
        view.show();
        test_wait::drain();
        const QImage shot = view.viewport()->grab().toImage();
        keep(shot, QStringLiteral("emoji_conversation_%1").arg(QLatin1String(theme.name)));

        const QModelIndex index = model->index(0, 0);
        const RowLayout layout = delegate->layoutInView(&view, index);
        const QFont base = RowDelegate::optionInView(&view, index).font;
        QFont title = base;
        title.setPixelSize(int(std::lround(FStyle::fontSize15())));
        title.setWeight(QFont::DemiBold);
        QFont small = base;
        small.setPixelSize(int(std::lround(FStyle::fontSize13())));
        ASSERT_EQ(layout.text(QStringLiteral("title")), kEmoji);
        ASSERT_EQ(layout.text(QStringLiteral("preview")), kEmoji);
        struct Region {
            QString name;
            QFont font;
        };
        for (const Region &region :
             {Region{QStringLiteral("title"), title}, Region{QStringLiteral("preview"), small}}) {
            const QRect rect = layout.rect(region.name);
            expectEachInColour(shot, region.font, kEmoji, rect, region.name.toStdString().c_str());
        }
    }
}

// The composer and an elided label (the reply bar's quote) show the same.
TEST_F(EmojiColourTest, ComposerAndElidedLabelShowEmojiInColour)
{
    ComposerTextEdit composer;
    composer.resize(320, 60);
    composer.setPlainText(kEmoji + QStringLiteral(" ok"));
    QPalette palette = composer.palette();
    palette.setColor(QPalette::Window, Qt::white);
    composer.setPalette(palette);
    composer.setAutoFillBackground(true);
    composer.show();
    test_wait::drain();
    const QImage typed = composer.viewport()->grab().toImage();
    keep(typed, QStringLiteral("emoji_composer"));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, kEmoji);
    int previous = 0, cells = 0, faceWidth = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        QTextCursor from(composer.document()), to(composer.document());
        from.setPosition(previous);
        to.setPosition(int(at));
        const QRect a = composer.cursorRect(from), b = composer.cursorRect(to);
        const QRect cell(a.left() + 1, a.top(), std::max(1, b.left() - a.left() - 2), a.height());
        if (cells == 0)
            faceWidth = b.left() - a.left();
        if (cells < 2) {
            EXPECT_GE(warmPixels(typed, cell), 12) << "composer, cluster at " << previous;
        } else {
            // The family: drawn, and as one picture (as wide as the face, not three people side by side).
            const auto [left, right] = inkExtent(typed, cell.adjusted(-1, 0, 1, 0));
            EXPECT_LE(left, right) << "the family is not drawn";
            EXPECT_NEAR(b.left() - a.left(), faceWidth, 3) << "not one picture";
        }
        previous = int(at);
        ++cells;
    }
    EXPECT_EQ(cells, 3);

    ElidedLabel label;
    label.setText(QStringLiteral("引用: ") + kEmoji + QStringLiteral(" 后面还有很长很长的一段文字"));
    label.resize(150, 24);
    label.setAutoFillBackground(true);
    label.setPalette(palette);
    const QImage quoted = label.grab().toImage();
    keep(quoted, QStringLiteral("emoji_elided_label"));
    EXPECT_GE(warmPixels(quoted, quoted.rect()), 3 * 12);
}

// The chat screen's title bar and the announcement marquee show a name or a notice as the rows do: the face
// and the thumb in colour, the title whole where it fits and cut where it does not.
TEST_F(EmojiColourTest, TitleBarAndMarqueeShowEmojiInColour)
{
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    const QString name = QStringLiteral("群 ") + kEmoji;

    FNavBar bar(name);
    bar.setPalette(palette);
    bar.setAutoFillBackground(true);
    bar.resize(420, FNavBar::preferredHeight);
    bar.show();
    test_wait::drain();
    const QImage header = bar.grab().toImage();
    keep(header, QStringLiteral("emoji_title_bar"));
    const QRect title = bar.titleLabel()->geometry();
    EXPECT_GE(warmPixels(header, title), 2 * 12) << "title bar";
    EXPECT_EQ(EmojiText::elidedText(bar.titleLabel()->font(), name, Qt::ElideRight,
                                    bar.titleLabel()->contentsRect().width()),
              name)
        << "a title that fits is shown whole";

    // A long name in a narrow bar: the label stays inside the bar and draws its text cut.
    bar.setTitle(name + QStringLiteral(" 一个非常非常长的群名称一直写下去直到放不下为止"));
    bar.resize(220, FNavBar::preferredHeight);
    test_wait::drain();
    EXPECT_LE(bar.titleLabel()->geometry().right(), bar.width());
    EXPECT_LT(bar.titleLabel()->width(),
              int(EmojiText::horizontalAdvance(bar.titleLabel()->font(), bar.title())));

    MarqueeText marquee(QStringLiteral("公告 ") + kEmoji);
    marquee.setPalette(palette);
    marquee.setAutoFillBackground(true);
    marquee.resize(320, 24);
    const QImage still = marquee.grab().toImage();
    keep(still, QStringLiteral("emoji_marquee"));
    EXPECT_GE(warmPixels(still, still.rect()), 2 * 12) << "marquee";
    EXPECT_EQ(marquee.textWidth(),
              int(std::ceil(EmojiText::horizontalAdvance(marquee.font(), marquee.text()))));
}

} // namespace emoji_colour_test
