// The system notice page: HTML turned into text, the load at opening and the retry.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/dynamics/utils/comment_util.h"
#include "app/utils/locale_tool.h"
#include "app/views/chat/system_web_view.h"
#include "app/views/legal/legal_html.h"
#include "devservice/red_notice_endpoints.h"
#include "tests/chat/qstring_printer.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace notice_page_test {

namespace {

// Covers the step from a notice's HTML to the text on screen, and the page that loads it. The
// fragment tests call the converter directly, with no page or service. The page tests first tell
// the local devservice what to answer, then build the page, which starts its load, and wait for
// its state name to become "text" or "retry" before they read a label. Expected strings are
// compared literally, so the language has to be set before a page is built.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// The last segment is the notice id, so it has to agree with the 7 in setNotice and in the pages
// built below; requests for another id would not be counted.
const QString kNoticePath = QStringLiteral("io-user/api/admin/systemNotice/queryInfo/7");

} // namespace

TEST(FragmentToTextTest, Table)
{
    struct Case {
        const char *html;
        const char *text;
    };
    // Each block edge asks for a line break, and a run of breaks shrinks to two newlines. So the
    // end of one paragraph and the start of the next leave one empty line, and three br tags still
    // give "x\n\ny". Table cells add no break, which is why "a" and "b" join to "ab" while the
    // next row stands apart.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"plain words", "plain words"},
        // Text, a block and text: three lines, no empty one between them.
        {"a<p>b</p>c", "a\nb\nc"},
        {"<p>first</p><p>second</p>", "first\n\nsecond"},
        {"<div><p>deep</p></div>tail", "deep\n\ntail"},
        {"one<br>two<br/>three", "one\ntwo\nthree"},
        {"x<br><br><br>y", "x\n\ny"},
        {"<script>alert(1)</script><style>p{}</style>seen<template>t</template><iframe>i</iframe>"
         "<object>o</object>",
         "seen"},
        {"&lt;b&gt; &amp; &quot;q&quot; &#20013;&nbsp;!", "<b> & \"q\" 中\u00a0!"},
        {"see <img src=\"x.png\" alt=\"[地图]\"> here <img src=\"y.png\">", "see [地图] here"},
        {"<ul><li>one</li><li>two</li></ul>", "one\n\ntwo"},
        {"<h1>Title</h1>  \t \n <h2>Sub</h2>", "Title\n\nSub"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab\n\nc"},
        {"<p>unclosed <b>bold", "unclosed bold"},
        {"<blockquote>q</blockquote><section>s</section><article>r</article>", "q\n\ns\n\nr"},
    };
    // The HTML is printed on failure, because the loop has no other sign of which row broke.
    for (const Case &c : cases)
        EXPECT_EQ(legal_html::fragmentToText(u8(c.html)), u8(c.text)) << c.html;
}

TEST(FragmentToTextTest, DeepNestingNeedsNoRecursion)
{
    QString html;
    // As deep as the parser allows (it stops at 256 levels).
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<span>");
    // The 200 spans stay open, so the text sits at the deepest level and the converter also has to
    // cope with missing end tags.
    html += QStringLiteral("deep");
    EXPECT_EQ(legal_html::fragmentToText(html), QStringLiteral("deep"));
    // Long runs of siblings too.
    QString many;
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral("<p>x</p>");
    // Counting the letter shows that no paragraph is lost, without building the long expected
    // text.
    EXPECT_EQ(legal_html::fragmentToText(many).count(QLatin1Char('x')), 5000);
}

namespace {

class NoticePageTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        HttpTestBase::SetUp();
        rows_test::loadChinese();
        // LocaleTool keeps its locale in one shared instance, apart from the texts loaded through
        // S, so both are set to match.
        LocaleTool::instance().setLocale(QStringLiteral("zh"));
    }
    void TearDown() override
    {
        // The instance outlives the test, and TraditionalTexts leaves it at zh_TW, so the locale
        // is put back here.
        LocaleTool::instance().setLocale(QStringLiteral("zh"));
        HttpTestBase::TearDown();
    }

    void setNotice(const Json &record) { RedNoticeEndpoints::of(dev()).setNotice(7, record); }
};

} // namespace

TEST_F(NoticePageTest, ShowsTitleDateAndText)
{
    struct Case {
        const char *name;
        Json record;
        const char *text;
    };
    // Content comes before introduce, and introduce fills in when content is absent. A script
    // alone turns into empty text, so it ends at the same placeholder as a record with neither
    // field.
    const std::vector<Case> cases = {
        {"content", Json{{"id", 7}, {"content", "<p>一</p><p>二</p>"}, {"introduce", "简介"}}, "一\n\n二"},
        {"no content", Json{{"id", 7}, {"introduce", "只有简介"}}, "只有简介"},
        {"neither", Json{{"id", 7}}, "暂无正文"},
        {"only script", Json{{"content", "<script>x()</script>"}}, "暂无正文"},
    };
    for (const Case &c : cases) {
        setNotice(c.record);
        SystemWebView page(7, u8("维护通知"), 0);
        // An assertion, not an expectation: the label checks below mean nothing until the load has
        // ended.
        ASSERT_TRUE(test_wait::until([&] { return page.stateName() == QLatin1String("text"); })) << c.name;
        EXPECT_EQ(page.textLabel()->text(), u8(c.text)) << c.name;
        // The converter can yield literal text such as "<b>" from escaped input. Plain format
        // keeps the label from reading that as markup again.
        EXPECT_EQ(page.textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("notice.title"))->text(), u8("维护通知"));
        EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("notice.title"))->textFormat(), Qt::PlainText);
    }
}

TEST_F(NoticePageTest, TraditionalTexts)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    LocaleTool::instance().setLocale(QStringLiteral("zh_TW"));
    setNotice(Json{{"id", 7}});
    SystemWebView page(7, QString(), 0);
    ASSERT_TRUE(test_wait::until([&] { return page.stateName() == QLatin1String("text"); }));
    EXPECT_EQ(page.textLabel()->text(), u8("暫無正文"));
    // The button exists in the text state too, so its wording can be read without causing a
    // failure.
    EXPECT_EQ(page.retryButton()->text(), u8("重試載入公告"));
}

TEST_F(NoticePageTest, FailureOffersARetryThatLoadsAgain)
{
    // Set before the page is built, because the page starts loading by itself.
    RedNoticeEndpoints::of(dev()).setNoticeFails(true);
    SystemWebView page(7, u8("标题"), 1700000000000);
    ASSERT_TRUE(test_wait::until([&] { return page.stateName() == QLatin1String("retry"); }));
    EXPECT_EQ(page.retryButton()->text(), u8("重试加载公告"));
    // One request at this point shows that the page waits for the button and does not retry on its
    // own.
    EXPECT_EQ(dev().requestsFor(kNoticePath).size(), 1);
    // Title and date come from the message and show whatever the service does.
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("notice.date"))->text(),
              comment_util::timestampToDateString(1700000000000));
    RedNoticeEndpoints::of(dev()).setNoticeFails(false);
    setNotice(Json{{"content", "好了"}});
    // The spinner shows while the second load runs.
    page.retryButton()->click();
    // Read straight after the click with no waiting, so the handler itself must switch the state
    // before any reply can arrive.
    EXPECT_EQ(page.stateName(), QStringLiteral("loading"));
    ASSERT_TRUE(test_wait::until([&] { return page.stateName() == QLatin1String("text"); }));
    EXPECT_EQ(page.textLabel()->text(), u8("好了"));
    EXPECT_EQ(dev().requestsFor(kNoticePath).size(), 2);
    // A reply that is no object also ends at the retry button.
    dev().setReply(kNoticePath, DevService::plainReply(10000, Json("text")));
    page.retryButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return page.stateName() == QLatin1String("retry"); }));
    // The count runs over the whole test: the first load, the retry that worked and this one.
    EXPECT_EQ(dev().requestsFor(kNoticePath).size(), 3);
}

} // namespace notice_page_test
