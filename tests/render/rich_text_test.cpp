/*
 * Checks the path of a message text from string to opened link. RichTextUtil cuts the text into
 * plain and link runs, puts zero-width spaces into them and attaches a style; RichTextLayout
 * breaks the result into lines, reports a rectangle for each piece of a link and draws it; a tap
 * on such a rectangle ends at the URL launcher. The tests take these stages in the same order, so
 * the first failing one tends to show where the path breaks. The launcher tests swap the registrar
 * held in app_state, so their scope object must live until the launch has been observed.
 */
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/styles/f_style.h"
#include "app/utils/app_state.h"
#include "app/views/chat/widget/rich_text_util.h"
#include "engine/plugin_registrar.h"
#include "engine/services/url_launcher_service.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace rich_text_test {

namespace {

using Kind = RichTextSpan::Kind;
// Kept as a string so that expected values can be joined with plus signs.
const QString Z = QString(QChar(0x200B));

// Records what it was asked to open.
class RecordingLauncher : public UrlLauncherService {
public:
    bool canLaunch(const QUrl &) const override { return true; }
    QCoro::Task<bool> launch(const QUrl &url) override
    {
        // Recorded before the failure check, so a launch that throws still leaves its URL behind.
        // The last test counts on that entry.
        launched.append(url);
        if (fail)
            throw std::runtime_error("no handler");
        co_return true;
    }
    QList<QUrl> launched;
    // When set, launch throws inside the coroutine, so the exception surfaces where the returned
    // task is awaited and not at the call itself.
    bool fail = false;
};

// The launcher where the app looks platform services up, for one test.
class LauncherScope {
public:
    // Reads the current registrar and messenger before the body replaces the registrar; read any
    // later, the old one could not be put back. The messenger is handed on unchanged.
    LauncherScope() : m_previous(app_state::pluginRegistrar()), m_messenger(app_state::binaryMessenger())
    {
        registrar.registerService<UrlLauncherService>(launcher);
        app_state::setHost(m_messenger, &registrar);
    }
    // The body runs before the members are destroyed, so app_state has left this object's
    // registrar by the time that registrar goes away.
    ~LauncherScope() { app_state::setHost(m_messenger, m_previous); }
    // A copy would own a registrar that was never installed, and its destructor would restore the
    // host a second time, possibly while the first scope is still in use.
    LauncherScope(const LauncherScope &) = delete;
    LauncherScope &operator=(const LauncherScope &) = delete;

    PluginRegistrar registrar;
    // Shared with the registrar, so a test can set the failure flag or read the recorded URLs on
    // the same object that the code under test reaches.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();

private:
    PluginRegistrar *m_previous;
    BinaryMessenger *m_messenger;
};

// One expected run. The spaced text is not listed, because the test derives it from the source.
struct Run {
    Kind kind;
    QString source;
};

struct SpanCase {
    const char *name;
    QString text;
    // An empty list means no spans at all, which is different from one empty plain run: "[a][b]"
    // gives the former, an empty text the latter.
    std::vector<Run> runs;
};

// GoogleTest finds this through the argument's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const SpanCase &c, std::ostream *os)
{
    *os << c.name;
}

class RichTextSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(RichTextSpans, walkGivesTheRunsInOrder)
{
    const SpanCase &c = GetParam();
    const QList<RichTextSpan> spans = RichTextUtil::spans(c.text);
    // Must stop the test on a mismatch, since the loop below indexes spans by the expected count
    // and would run past a shorter list.
    ASSERT_EQ(spans.size(), static_cast<qsizetype>(c.runs.size())) << c.text.toStdString();
    for (size_t i = 0; i < c.runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spans[i].kind, c.runs[i].kind);
        EXPECT_EQ(spans[i].source, c.runs[i].source);
        // Every run is laid out with a zero-width space after each character.
        EXPECT_EQ(spans[i].text, RichTextUtil::getSpaceText(c.runs[i].source));
    }
}

// A dropped bracket token still separates its neighbours: "a[abcd]b" gives the two runs "a" and
// "b", not one run "ab". The lambda at the end turns each case name into part of the test name, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextSpans,
    ::testing::Values(
        SpanCase{"plain", QStringLiteral("abc"), {{Kind::plain, QStringLiteral("abc")}}},
        SpanCase{"empty", QString(), {{Kind::plain, QString()}}},
        SpanCase{"linkBetweenWords",
                 QStringLiteral("see https://example.com/a?b=1&c=%20 now"),
                 {{Kind::plain, QStringLiteral("see ")},
                  {Kind::link, QStringLiteral("https://example.com/a?b=1&c=%20")},
                  {Kind::plain, QStringLiteral(" now")}}},
        SpanCase{"hostWithoutDotStaysPlain",
                 QStringLiteral("try http://localhost/x"),
                 {{Kind::plain, QStringLiteral("try http://localhost/x")}}},
        SpanCase{"ftpIsALink",
                 QStringLiteral("ftp://files.example.org/a.txt"),
                 {{Kind::link, QStringLiteral("ftp://files.example.org/a.txt")}}},
        SpanCase{"shortBracketTokenDisappears",
                 QStringLiteral("hi [微笑] there"),
                 {{Kind::plain, QStringLiteral("hi ")}, {Kind::plain, QStringLiteral(" there")}}},
        SpanCase{"fourCharacterTokenDisappears",
                 QStringLiteral("a[abcd]b"),
                 {{Kind::plain, QStringLiteral("a")}, {Kind::plain, QStringLiteral("b")}}},
        SpanCase{"fiveCharacterBracketStays",
                 QStringLiteral("hi [abcde] there"),
                 {{Kind::plain, QStringLiteral("hi [abcde] there")}}},
        SpanCase{"adjacentTokensLeaveNothing", QStringLiteral("[a][b]"), {}},
        SpanCase{
            "leadingLinkHasNoEmptyRunBeforeIt",
            QStringLiteral("https://a.example.com/x end"),
            {{Kind::link, QStringLiteral("https://a.example.com/x")}, {Kind::plain, QStringLiteral(" end")}}},
        SpanCase{"trailingFullStopIsNotPartOfTheLink",
                 QStringLiteral("look: https://example.com/path."),
                 {{Kind::plain, QStringLiteral("look: ")},
                  {Kind::link, QStringLiteral("https://example.com/path")},
                  {Kind::plain, QStringLiteral(".")}}},
        // \w is ASCII only: Chinese right after a link ends it, and a non-ASCII host is no link.
        SpanCase{"chineseAroundALink",
                 QStringLiteral("打开https://a.example.com/x看看"),
                 {{Kind::plain, QStringLiteral("打开")},
                  {Kind::link, QStringLiteral("https://a.example.com/x")},
                  {Kind::plain, QStringLiteral("看看")}}},
        SpanCase{"nonAsciiHostIsPlain",
                 QStringLiteral("http://bücher.de"),
                 {{Kind::plain, QStringLiteral("http://bücher.de")}}},
        SpanCase{"twoLinksAndATokenBetween",
                 QStringLiteral("http://a.b [ok] https://c.d/e"),
                 {{Kind::link, QStringLiteral("http://a.b")},
                  {Kind::plain, QStringLiteral(" ")},
                  {Kind::plain, QStringLiteral(" ")},
                  {Kind::link, QStringLiteral("https://c.d/e")}}}),
    [](const ::testing::TestParamInfo<SpanCase> &info) { return std::string(info.param.name); });

TEST(RichTextSpaceText, zeroWidthSpaceAfterEveryCharacterKeepingSurrogatePairs)
{
    EXPECT_EQ(RichTextUtil::getSpaceText(QStringLiteral("abc")), QStringLiteral("a") + Z + "b" + Z + "c" + Z);
    EXPECT_EQ(RichTextUtil::getSpaceText(QString()), QString());
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the basic plane
    // Confirms the premise of the next check: the emoji takes two UTF-16 units. The mark has to
    // come after both, because one placed between them would leave two broken halves.
    ASSERT_EQ(grin.size(), 2);
    EXPECT_EQ(RichTextUtil::getSpaceText(grin + "a"), grin + Z + "a" + Z);
    EXPECT_EQ(RichTextUtil::getSpaceText(QStringLiteral("你好")), QStringLiteral("你") + Z + "好" + Z);
}

TEST(RichTextStyles, messageAndQuoteStylesFollowTheSideAndTheFontOffset)
{
    // Applied before any style is built; the sizes 16 and 14 expected below hold with this offset
    // in force.
    FStyle::applyFontOffset(2);
    QWidget context;
    QPalette pal = context.palette();
    // An uncommon colour, so that finding it in a style shows it came from this widget and not
    // from some default.
    pal.setColor(QPalette::WindowText, QColor(0x12, 0x34, 0x56));
    context.setPalette(pal);

    // The last argument marks the message as one's own. Its text is white even though the context
    // has another text colour.
    const RichText own = RichTextUtil::getRichText(&context, QStringLiteral("x https://a.example.com"), true);
    EXPECT_EQ(own.style.plainColor, QColor(Qt::white));
    EXPECT_EQ(own.style.linkColor, RichTextUtil::linkColor());
    EXPECT_DOUBLE_EQ(own.style.pixelSize, 16);

    // Without a theme the context's text colour stands in for the theme's body text colour.
    const RichText theirs = RichTextUtil::getRichText(&context, QStringLiteral("x"));
    EXPECT_EQ(theirs.style.plainColor, QColor(0x12, 0x34, 0x56));
    EXPECT_DOUBLE_EQ(theirs.style.pixelSize, 16);

    // The quote style is built without a widget. The token is gone from both forms, but text()
    // keeps the marks, so "ok" is four units long there and two in shownText().
    const RichText quote = RichTextUtil::getRichText2(QStringLiteral("[哈哈]ok"));
    EXPECT_EQ(quote.style.plainColor, RichTextUtil::quoteColor());
    EXPECT_EQ(quote.style.linkColor, RichTextUtil::linkColor());
    EXPECT_DOUBLE_EQ(quote.style.pixelSize, 14);
    EXPECT_EQ(quote.shownText(), QStringLiteral("ok"));
    EXPECT_EQ(quote.text(), QStringLiteral("o") + Z + "k" + Z);
}

QPointF centreOf(const QRectF &r)
{
    return r.center();
}

TEST(RichTextLayoutTest, linksAreHitOnEveryLineTheyRunOverAndNowhereElse)
{
    const QString link = QStringLiteral("https://example.com/a/very/long/path/that/wraps");
    const RichText rich = RichTextUtil::getRichText(nullptr, QStringLiteral("前面的文字 ") + link + " 后面");
    // At 90 wide the link cannot fit on one line; the same text is laid out at 2000 further down
    // to show the unbroken case.
    const RichTextLayout narrow(rich, 90);
    ASSERT_GT(narrow.lineCount(), 2);
    EXPECT_LE(narrow.size().width(), 90);
    // Areas are counted per link and not per line, so a wrapped link is still one area with
    // several rectangles.
    ASSERT_EQ(narrow.linkAreas().size(), 1);
    const RichTextLayout::LinkArea &area = narrow.linkAreas().first();
    EXPECT_EQ(area.target, link);
    ASSERT_GT(area.rects.size(), 1) << "the link wraps, so it has a rectangle per line";
    for (const QRectF &r : area.rects)
        EXPECT_EQ(narrow.linkAt(centreOf(r)), link);
    // The first characters are plain text on the first line.
    EXPECT_EQ(narrow.linkAt(QPointF(2, 2)), std::nullopt);

    const RichTextLayout wide(rich, 2000);
    EXPECT_EQ(wide.lineCount(), 1);
    EXPECT_EQ(wide.linkAreas().first().rects.size(), 1);
}

TEST(RichTextLayoutTest, typedLineBreaksStartNewLines)
{
    // The carriage return and line feed count as one break: three lines, not four. At a width of
    // 1000 no line comes from wrapping.
    const RichTextLayout layout(RichTextUtil::getRichText2(QStringLiteral("a\nb\r\nc")), 1000);
    EXPECT_EQ(layout.lineCount(), 3);
}

TEST(RichTextLayoutTest, formatsColourThePlainAndTheLinkRuns)
{
    const RichText rich = RichTextUtil::getRichText(nullptr, QStringLiteral("ab http://x.yz"), true);
    const RichTextLayout layout(rich, 500);
    const QList<QTextLayout::FormatRange> formats = layout.formats();
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(formats[0].start, 0);
    EXPECT_EQ(formats[0].length, 6); // "ab " with a space after each
    EXPECT_EQ(formats[0].format.foreground().color(), QColor(Qt::white));
    EXPECT_EQ(formats[1].start, 6);
    // The address has 11 characters, each followed by a zero-width space, hence 22. Positions
    // count in the spaced text, so this range begins where the first one ends, at 6.
    EXPECT_EQ(formats[1].length, 22);
    EXPECT_EQ(formats[1].format.foreground().color(), RichTextUtil::linkColor());
}

// Accepts shades near the link colour, since glyph edges blend with the background. White fails on
// its red value, black on its blue, and any grey because red and blue are equal.
bool isLinkBlue(QRgb px)
{
    const QColor c(px);
    return c.blue() > 180 && c.red() < 150 && c.blue() - c.red() > 60;
}

TEST(RichTextLayoutTest, drawingPaintsLinkColourOnlyInsideTheLink)
{
    const RichText rich =
        RichTextUtil::getRichText(nullptr, QStringLiteral("plain words https://example.com/x"));
    const RichTextLayout layout(rich, 600);
    // Four extra pixels each way leave room for paint that spills past the layout's right or
    // bottom edge to be counted.
    QImage image(layout.size().toSize() + QSize(4, 4), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, which could pass for link blue if they were not
    // overwritten.
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&image);
        layout.draw(&p, QPointF(0, 0));
    }
    // Widened by one pixel on each side, so that soft glyph edges on the border do not count as
    // outside.
    const QRectF linkRect = layout.linkAreas().first().rects.first().adjusted(-1, -1, 1, 1);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isLinkBlue(image.pixel(x, y)))
                continue;
            (linkRect.contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside)++;
        }
    }
    // Without this check a layout that draws nothing would pass, as it has no blue pixels outside
    // either.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(RichTextTap, tappingALinkOpensItAsWrittenAndTappingTextOpensNothing)
{
    LauncherScope scope;
    // The escape, the query and the fragment are there to show that none is decoded or dropped;
    // the comparison at the end uses the fully encoded form.
    const QString link = QStringLiteral("https://example.com/s?q=a%20b&x=1#top");
    const RichTextLayout layout(RichTextUtil::getRichText(nullptr, QStringLiteral("看 ") + link + " 吧"),
                                800);
    const QRectF r = layout.linkAreas().first().rects.first();

    EXPECT_FALSE(RichTextUtil::tap(layout, QPointF(1, r.center().y())));
    // Runs pending work first, so a launch wrongly started by the tap would have been recorded by
    // now.
    test_wait::drain();
    EXPECT_TRUE(scope.launcher->launched.isEmpty());

    EXPECT_TRUE(RichTextUtil::tap(layout, r.center()));
    // The tap reports a hit at once, while the launch may follow later, so the record has to be
    // waited for.
    ASSERT_TRUE(test_wait::until([&] { return !scope.launcher->launched.isEmpty(); }));
    ASSERT_EQ(scope.launcher->launched.size(), 1);
    EXPECT_EQ(scope.launcher->launched.first().toString(QUrl::FullyEncoded), link);
}

TEST(RichTextTap, openLinkAnswersFalseWithoutALauncherOrWhenItFails)
{
    // Runs before the scope exists, so the recorder is not registered yet. The count of one at the
    // end therefore belongs to the second call alone.
    EXPECT_FALSE(foundations_test::run(RichTextUtil::openLink(QStringLiteral("https://example.com"))));
    LauncherScope scope;
    scope.launcher->fail = true;
    EXPECT_FALSE(foundations_test::run(RichTextUtil::openLink(QStringLiteral("https://example.com"))));
    EXPECT_EQ(scope.launcher->launched.size(), 1);
}

} // namespace

} // namespace rich_text_test
