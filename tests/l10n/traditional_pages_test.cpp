// Under 繁體中文 a page speaks one language: the report detail page, the circle tab's bar and the drama
// pages read their texts from the catalogue, and the catalogue has them in traditional characters.
#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include "app/generated/toolkit_locale.h"
#include "app/views/chat/entity/report_entity.h"
#include "app/views/chat/report_detail_view.h"
#include "app/views/short/controller/short_play_controller.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"
#include "app/views/short/widgets/dialog_short_more_view.h"
#include "app/views/short/widgets/short_home_item.h"
#include "app/views/uzone/circle_home.h"
#include "l10n/s.h"
#include "tests/support/http_test_support.h"

namespace traditional_pages_test {

namespace {

// Characters of these pages' simplified texts that traditional Chinese writes otherwise.
const QString kSimplifiedOnly = QStringLiteral("举体关内剧发图头尽张报择换据条现细经规证详请过违选问题");

// Every text the widget and its children show.
QStringList shownTexts(const QWidget *root)
{
    // findChildren searches descendants only, so a text drawn by the root widget itself is not
    // collected. Hidden children are found too, which means texts on parts not yet visible are
    // checked as well.
    QStringList texts;
    for (const QLabel *l : root->findChildren<QLabel *>())
        texts << l->text();
    for (const QAbstractButton *b : root->findChildren<QAbstractButton *>())
        texts << b->text();
    for (const QTabBar *t : root->findChildren<QTabBar *>())
        for (int i = 0; i < t->count(); ++i)
            texts << t->tabText(i);
    // Only the placeholder is read from an edit, because that is the page's own wording, while its
    // content would be what the user typed.
    for (const QPlainTextEdit *e : root->findChildren<QPlainTextEdit *>())
        texts << e->placeholderText();
    // Widgets without a text leave empty entries; removing them lets an empty list mean that the
    // page has no text at all.
    texts.removeAll(QString());
    return texts;
}

// An empty list has to fail here, since the loops below would otherwise pass without looking at a
// single character.
void expectTraditional(const QStringList &texts, const char *page)
{
    EXPECT_FALSE(texts.isEmpty()) << page;
    for (const QString &text : texts)
        for (const QChar c : text)
            EXPECT_FALSE(kSimplifiedOnly.contains(c)) << page << ": " << text.toStdString();
}

// The locale is loaded before a test body runs, so every page built there reads its texts under zh
// and TW. Building a page ahead of the load would test another language's texts.
class TraditionalPages : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    }
};

} // namespace

TEST_F(TraditionalPages, TheReportDetailPage)
{
    ReportEntity reason;
    reason.title = QStringLiteral("x");
    // None of the arguments holds a Chinese character, so each one found comes from the page. The
    // expected evidence line says 2, matching the two ids in "m1,m2".
    ReportDetailView page({reason}, 2, QStringLiteral("g1"), QStringLiteral("m1,m2"), QStringLiteral("n"));
    const QStringList texts = shownTexts(&page);
    expectTraditional(texts, "report detail");
    // The character scan would also accept English texts, so exact strings prove that the
    // traditional wording is there.
    EXPECT_TRUE(texts.contains(QStringLiteral("已添加2條聊天證據"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("舉報描述")));
}

TEST_F(TraditionalPages, TheCircleTabsBar)
{
    CircleHome home;
    // Stops the test before at(0) and at(1) could reach past the end of the list.
    ASSERT_EQ(home.tabs().size(), 2);
    EXPECT_EQ(home.tabs().at(0)->text(), QStringLiteral("關注"));
    EXPECT_EQ(home.tabs().at(1)->text(), QStringLiteral("發現"));
    EXPECT_EQ(home.changeButton()->text(), QStringLiteral("⇄ 切換"));
}

TEST_F(TraditionalPages, TheDramaPages)
{
    ShortHomeListDetailEntity drama;
    drama.episodes = QStringLiteral("12");
    drama.playedCount = QStringLiteral("3");
    drama.tags = QStringLiteral("都市");
    // The line is put together as episodes, tags, then plays, whatever the order of assignment.
    // These characters are the same in both scripts, so this pins the wording and the layout.
    EXPECT_EQ(ShortHomeItem::metaText(drama), QStringLiteral("全12集 | 都市 | 3播放"));

    // Declared before the sheet, so that it outlives the sheet holding its pointer.
    ShortPlayController controller;
    DialogShortMoreView sheet(&controller, [] {});
    const QStringList texts = shownTexts(&sheet);
    expectTraditional(texts, "drama more sheet");
    ASSERT_GE(sheet.tabBar()->count(), 2);
    EXPECT_EQ(sheet.tabBar()->tabText(0), QStringLiteral("選集"));
    EXPECT_EQ(sheet.tabBar()->tabText(1), QStringLiteral("更多短劇"));
    EXPECT_TRUE(texts.contains(QStringLiteral("追劇"))) << texts.join(u'|').toStdString();
}

} // namespace traditional_pages_test
