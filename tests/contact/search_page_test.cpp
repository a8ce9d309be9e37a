/*
 * Opens the people search page over a bare page in a Navigator and drives it by typing, clicking
 * and tapping. The fixture fills the shared SearchUserVm with two friends, a1 ticked, before a
 * page opens, and the tests read the ticks back from there. Closing is seen from the navigator's
 * top page, and reopening gives a new page on the same list.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/views/contact/widget/search_user_bar_delegate.h"
#include "l10n/s.h"
#include "tests/contact/contact_test_support.h"

namespace search_page_test {

namespace {

QStringList fakeUids(const QList<SearchUserRecord> &entries)
{
    QStringList out;
    for (const SearchUserRecord &e : entries)
        out << e->fakeUid;
    return out;
}

} // namespace

class SearchPage : public ContactTest {
protected:
    void SetUp() override
    {
        ContactTest::SetUp();
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
        signInAs(QStringLiteral("u1"));
        befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"), Json::object(),
                 Json{{"phone", "13800"}});
        befriend(QStringLiteral("u1"), QStringLiteral("b1"), QStringLiteral("Bob"), Json::object(),
                 Json{{"phone", "13911"}});
        loadFriends();
        // Takes the friends loaded just above and ticks a1 from the start.
        SearchUserVm::instance().getSearchUserList(QStringLiteral("a1"));
        // With no transition time, the tests can look at the top page as soon as a click returns.
        Navigator::setTransitionDurationMs(0);
        m_window.resize(360, 600);
        m_nav = new Navigator(&m_window);
        m_nav->setGeometry(m_window.rect());
        // The bare page is what the search is opened from and what remains when it closes.
        m_nav->pushPage(new QWidget(), Navigator::Transition::none);
        m_window.show();
        test_wait::forExposed(&m_window);
    }

    // Gives null when the top page is of another type, so a test can assert that the search
    // opened.
    SearchUserBarDelegate *openPage()
    {
        SearchUserBarDelegate::open(m_nav->topPage());
        return qobject_cast<SearchUserBarDelegate *>(m_nav->topPage());
    }

    QWidget m_window;
    Navigator *m_nav = nullptr;
};

TEST_F(SearchPage, SearchesAsTheQueryChangesAndATapTogglesAndCloses)
{
    SearchUserBarDelegate *page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(fakeUids(page->results()), (QStringList{"a1", "b1"}));

    struct Step {
        QString query;
        QStringList found;
    };
    // 139 is found in Bob's phone 13911 and 138 in Amy's 13800; amy finds nothing because case
    // counts; the empty query brings both back. Results are read right after setText, so the
    // search has to run inside that call.
    const Step steps[] = {{"B", {"b1"}}, {"139", {"b1"}}, {"138", {"a1"}}, {"amy", {}}, {"", {"a1", "b1"}}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.query.toStdString());
        page->searchField()->setText(step.query);
        EXPECT_EQ(fakeUids(page->results()), step.found);
        EXPECT_EQ(page->resultList()->model()->rowCount(), step.found.size());
    }

    // a1 came ticked; tapping it in the results unticks it and closes the page.
    page->searchField()->setText(QStringLiteral("Am"));
    QListView *list = page->resultList();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    EXPECT_EQ(row.height(), 55 + 20 + 1);
    QPointer<SearchUserBarDelegate> guard(page);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_FALSE(SearchUserVm::instance().userList().at(0)->check);
    EXPECT_FALSE(SearchUserVm::instance().userList().at(1)->check);
    EXPECT_NE(m_nav->topPage(), page);
    // The top page changes within the click, but the closed page may be destroyed by a posted
    // event, so the guard is checked after draining.
    test_wait::drain();
    EXPECT_TRUE(guard.isNull());

    // Tapping an unticked entry ticks it, leaving the others.
    page = openPage();
    // Row 1 is b1 because a new page starts on the full list; under the earlier query Am there
    // would be one row.
    page->tapResult(1);
    EXPECT_TRUE(SearchUserVm::instance().userList().at(1)->check);
    EXPECT_FALSE(SearchUserVm::instance().userList().at(0)->check);
}

TEST_F(SearchPage, BackAndCancelCloseWithoutChangingTheSelection)
{
    for (const char *control : {"back", "cancel"}) {
        SCOPED_TRACE(control);
        SearchUserBarDelegate *page = openPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->cancelButton()->text(), QStringLiteral("   取消    "));
        EXPECT_EQ(page->cancelButton()->palette().color(QPalette::WindowText), QColor(0xFF0063FFu));
        EXPECT_FALSE(page->backButton()->icon().isNull());
        EXPECT_EQ(page->searchField()->placeholderText(), QStringLiteral("搜索昵称"));
        // The cast gives both arms of the choice one type, QWidget.
        QWidget *target = QString::fromLatin1(control) == QLatin1String("back")
                              ? static_cast<QWidget *>(page->backButton())
                              : page->cancelButton();
        QTest::mouseClick(target, Qt::LeftButton);
        EXPECT_NE(m_nav->topPage(), page);
        // a1 is the fixture's tick and has to survive both ways out.
        EXPECT_TRUE(SearchUserVm::instance().userList().at(0)->check);
    }
}

} // namespace search_page_test
