// The search page's keyword history on the signed-in user's own database file, and what its controls do.

#include <QLineEdit>
#include <QToolButton>

#include <atomic>

#include "app/dynamics/mapper/search_history_mapper.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/dynamics/views/dynamics_search_circle_result.h"
#include "app/dynamics/views/dynamics_search_result.h"
#include "app/dynamics/vm/dynamic_search_vm.h"
#include "app/dynamics/vm/dynamics_search_result_vm.h"
#include "app/dynamics/widgets/search_history_chips.h"
#include "app/views/chat/search/search_history_box.h"
#include "tests/dynamics_search/dynamics_search_fixture.h"

namespace dynamics_search_history_test {

using dynamics_search_fixture::SearchPages;

namespace {

// A user id no other test (nor an earlier repetition) has used: each gets a fresh history file.
QString freshUid()
{
    static std::atomic<int> next{0};
    return QStringLiteral("h%1x%2").arg(QCoreApplication::applicationPid()).arg(++next) +
           QString::number(QDateTime::currentMSecsSinceEpoch());
}

QStringList letters(const char *from, const char *to)
{
    QStringList out;
    for (char c = *from; c <= *to; ++c)
        out << QString(QLatin1Char(c));
    return out;
}

} // namespace

class SearchHistory : public SearchPages {
protected:
    void SetUp() override
    {
        SearchPages::SetUp();
        uid = freshUid();
        signInAs(uid);
    }

    DynamicsSearch *openSearch(int kind, const QString &scope = QString())
    {
        auto *page = new DynamicsSearch(kind, scope);
        show(page);
        return page;
    }

    void tapWidget(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    QString uid;
};

TEST_F(SearchHistory, KeepsTheTenNewestKeywordsOfEachUserInTheirOwnFile)
{
    DynamicSearchVm vm;
    run(vm.onInit(1));
    EXPECT_TRUE(vm.history().isEmpty());
    for (const QString &k : letters("a", "k"))
        run(vm.addSearchHistory(k));
    EXPECT_EQ(vm.history(), (QStringList{"k", "j", "i", "h", "g", "f", "e", "d", "c", "b"}));
    // A keyword already kept moves to the front; the history does not grow.
    run(vm.addSearchHistory(QStringLiteral("c")));
    EXPECT_EQ(vm.history(), (QStringList{"c", "k", "j", "i", "h", "g", "f", "e", "d", "b"}));

    // Another user signed in in the same process has a file of their own, empty at first.
    const QString other = freshUid();
    signInAs(other);
    DynamicSearchVm second;
    run(second.onInit(1));
    EXPECT_TRUE(second.history().isEmpty());
    run(second.addSearchHistory(QStringLiteral("z")));
    EXPECT_EQ(second.history(), QStringList{"z"});

    signInAs(uid);
    DynamicSearchVm back;
    run(back.onInit(1));
    EXPECT_EQ(back.history().first(), QStringLiteral("c"));
    EXPECT_EQ(back.history().size(), 10);
}

TEST_F(SearchHistory, SubmitOpensTheResultsOfTheKindAndStoresTheKeywordAsTyped)
{
    struct Case {
        int kind;
        QString typed;
        bool opens;
        const char *page;
    };
    const Case cases[] = {
        {1, QString(), false, nullptr},
        {1, QStringLiteral("  "), true, "DynamicsSearchResult"},
        {2, QStringLiteral("猫"), true, "DynamicsSearchCircleResult"},
        {5, QStringLiteral("文章"), true, "DynamicsSearchResult"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " kind " + std::to_string(c.kind));
        DynamicsSearch *page = openSearch(c.kind, QStringLiteral("9"));
        ASSERT_TRUE(test_wait::until([&] { return page->isVisible(); }));
        const int before = nav->depth();
        page->queryBox()->field()->setText(c.typed);
        tapWidget(page->searchButton());
        if (!c.opens) {
            test_wait::drain();
            EXPECT_EQ(nav->depth(), before);
            EXPECT_TRUE(run(SearchHistoryMapper::all()).empty());
        } else {
            ASSERT_TRUE(test_wait::until([&] { return nav->depth() == before + 1; }));
            EXPECT_EQ(nav->topPage()->objectName(), QString::fromLatin1(c.page));
            ASSERT_TRUE(test_wait::until([&] { return page->vm()->history().value(0) == c.typed; }));
            // The results page carries the keyword, the kind and the scope; the search page keeps its text.
            if (auto *results = qobject_cast<DynamicsSearchResult *>(nav->topPage())) {
                EXPECT_EQ(results->vm()->keyword(), c.typed);
                EXPECT_EQ(results->vm()->articleType(), c.kind);
                EXPECT_EQ(results->vm()->topicId(), QStringLiteral("9"));
            }
            nav->pop();
            EXPECT_EQ(page->queryBox()->text(), c.typed);
        }
        nav->pop();
        test_wait::drain();
    }
    EXPECT_EQ(run(SearchHistoryMapper::all()).size(), 3u);
}

TEST_F(SearchHistory, ChipsSearchOutOfEditModeAndOnlyTheirCrossDeletesInIt)
{
    DynamicSearchVm seeded;
    run(seeded.onInit(1));
    for (const QString &k : {QStringLiteral("猫"), QStringLiteral("狗"), QStringLiteral("鱼")})
        run(seeded.addSearchHistory(k));
    DynamicsSearch *page = openSearch(1);
    SearchHistoryChips *chips = page->chips();
    ASSERT_TRUE(test_wait::until([&] { return chips->chips().size() == 3; }));
    EXPECT_EQ(chips->chips(), (QStringList{"鱼", "狗", "猫"}));
    EXPECT_TRUE(page->binButton()->isVisible());
    EXPECT_FALSE(page->deleteAllButton()->isVisible());

    // Out of edit mode a chip fills the field and searches, which moves it to the front.
    QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(2).center());
    ASSERT_TRUE(test_wait::until([&] { return nav->depth() == 2; }));
    EXPECT_EQ(page->queryBox()->text(), QStringLiteral("猫"));
    nav->pop();
    ASSERT_TRUE(test_wait::until([&] { return chips->chips().value(0) == QStringLiteral("猫"); }));

    // In edit mode the chip's text does nothing; its cross deletes it.
    tapWidget(page->binButton());
    ASSERT_TRUE(page->vm()->editMode());
    EXPECT_TRUE(page->deleteAllButton()->isVisible());
    EXPECT_FALSE(chips->crossRect(0).isNull());
    QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(1).topLeft() + QPoint(8, 8));
    test_wait::drain();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(chips->chips().size(), 3);
    QTest::mouseClick(chips, Qt::LeftButton, {}, chips->crossRect(1).center());
    ASSERT_TRUE(test_wait::until([&] { return chips->chips() == QStringList({"猫", "狗"}); }));

    // "全部删除" empties the history and stays in edit mode; "完成" leaves it.
    tapWidget(page->deleteAllButton());
    ASSERT_TRUE(test_wait::until([&] { return chips->chips().isEmpty(); }));
    EXPECT_TRUE(page->vm()->editMode());
    EXPECT_TRUE(run(SearchHistoryMapper::all()).empty());
    tapWidget(page->doneButton());
    EXPECT_FALSE(page->vm()->editMode());
    EXPECT_TRUE(page->binButton()->isVisible());
}

TEST_F(SearchHistory, AQueryIsCutAtFifteenCharactersWithoutSplittingAPair)
{
    const QString emoji = QString::fromUtf8("😀");
    EXPECT_EQ(DynamicSearchVm::limited(QString(20, QLatin1Char('x'))), QString(15, QLatin1Char('x')));
    EXPECT_EQ(DynamicSearchVm::limited(QString(14, QLatin1Char('x')) + emoji + emoji),
              QString(14, QLatin1Char('x')) + emoji);
    EXPECT_EQ(DynamicSearchVm::limited(emoji.repeated(16)), emoji.repeated(15));
    DynamicsSearch *page = openSearch(1);
    page->queryBox()->field()->setText(QStringLiteral("一二三四五六七八九十一二三四五六七"));
    EXPECT_EQ(page->queryBox()->text(), QStringLiteral("一二三四五六七八九十一二三四五"));
    EXPECT_EQ(page->vm()->currentText(), page->queryBox()->text());
}

TEST_F(SearchHistory, ARefusedDatabaseFileStillOpensTheResults)
{
    // A user id that is no plain file name opens no database: the history stays empty and the search goes on.
    signInAs(QStringLiteral("../outside"));
    DynamicsSearch *page = openSearch(1);
    page->queryBox()->field()->setText(QStringLiteral("猫"));
    page->submit();
    ASSERT_TRUE(test_wait::until([&] { return nav->depth() == 2; }));
    EXPECT_EQ(nav->topPage()->objectName(), QStringLiteral("DynamicsSearchResult"));
    test_wait::drain();
    EXPECT_TRUE(page->vm()->history().isEmpty());
}

} // namespace dynamics_search_history_test
