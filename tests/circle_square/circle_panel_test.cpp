// The change-circle panel, the circle application page and the circle tab home against the in-process
// devservice.

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/find/find_view.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/sp_util.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/circle/vm/circle_sort_vm.h"
#include "app/views/uzone/circle_home.h"
#include "app/views/uzone/circle_page.h"
#include "app/views/uzone/create_circle_view.h"
#include "app/views/uzone/select_circle_sort_view.h"
#include "app/views/uzone/widget/change_circle_dialog.h"
#include "devservice/circle_endpoints.h"
#include "devservice/circle_square_endpoints.h"
#include "tests/dynamics_search/dynamics_search_fixture.h"

namespace circle_panel_test {

using dynamics_search_fixture::kAuthor;
using dynamics_search_fixture::kViewer;

namespace {

// The list the panel loads; a test that needs certain review states replaces its reply.
const QString kMine = QStringLiteral("io-note/api/circle/subscribe/list");
const QString kAdd = QStringLiteral("io-note/api/circle/add");
const QString kEdit = QStringLiteral("io-note/api/circle/edit");
const QString kUpload = QStringLiteral("io-user/api/common/file/uploadBatch");

// The fallback text keeps "nothing stored" apart from an empty string, which is what going home
// stores.
QString storedCircle()
{
    return foundations_test::run(SpUtil::getSwitchCircle()).value_or(QStringLiteral("<none>"));
}

} // namespace

// Each test gets two categories, one circle in the first of them, a signed-in viewer and an
// earlier stored choice. Panels opened through openPanel() report back through `chosen` and
// `homes`.
class CirclePanels : public dynamics_search_fixture::SearchPages {
protected:
    void SetUp() override
    {
        SearchPages::SetUp();
        // The order counts: the editor's type tags follow it, so the tag at index 1 stands for id
        // 5.
        CircleSquareEndpoints::of(dev()).setCategories(
            {Json{{"id", 3}, {"name", "美食"}}, Json{{"id", 5}, {"name", "旅行"}}});
        CircleEndpoints::of(dev()).setCircles(
            {Json{{"id", 1}, {"name", "火锅同好会"}, {"img", "a.png"}, {"parentId", 3}}});
        signInAs(kViewer);
        // A marker that no panel writes. If it is still there after a click, that click stored
        // nothing.
        run(SpUtil::saveSwitchCircle(QStringLiteral("earlier")));
        show(new QWidget);
    }

    // Clears both results first, so what a test reads afterwards belongs to this opening. The
    // returned panel has its list loaded; it is null only if the wait failed, which is already
    // recorded as a failure.
    ChangeCircleDialog *openPanel()
    {
        chosen.reset();
        homes = 0;
        ChangeCircleDialog::open(
            nav, [this](const TopicEntity &circle) { chosen = circle; }, [this] { ++homes; });
        ChangeCircleDialog *panel = nullptr;
        // The panel is looked up again on each pass, because it may not be on top yet when open()
        // returns.
        EXPECT_TRUE(test_wait::until([&] {
            panel = qobject_cast<ChangeCircleDialog *>(nav->topWidget());
            return panel && panel->isLoaded();
        }));
        return panel;
    }

    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    std::optional<TopicEntity> chosen;
    int homes = 0;
};

TEST_F(CirclePanels, ThePanelShowsEachReviewStateAndOnlyAnApprovedCircleIsChosen)
{
    // The fourth circle has no status at all and is expected to count as failed, like status 3.
    dev().setReply(kMine, DevService::plainReply(10000,
                                                 Json::array({Json{{"id", 1}, {"name", "甲"}, {"status", 1}},
                                                              Json{{"id", 2}, {"name", "乙"}, {"status", 2}},
                                                              Json{{"id", 3}, {"name", "丙"}, {"status", 3}},
                                                              Json{{"id", 4}, {"name", "丁"}}}),
                                                 QString()));
    ChangeCircleDialog *panel = openPanel();
    ASSERT_EQ(panel->entries().size(), 4);
    const QStringList bands = {QString(), "审核中", "审核失败", "审核失败"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // An approved circle may have no band label at all, so a missing label is compared as an
        // empty text.
        auto *band = panel->entries().at(i)->findChild<QLabel *>(QStringLiteral("changeCircleBand"));
        EXPECT_EQ(band ? band->text() : QString(), bands.at(i));
    }
    // The panel sits at the left edge, the window's full height.
    EXPECT_EQ(panel->mapTo(nav, QPoint(0, 0)).x(), 0);
    EXPECT_EQ(panel->height(), nav->height());

    // Under review: the application opens for correction, nothing is chosen or stored.
    click(panel->entries().at(1));
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<CreateCircleView *>(nav->topPage()) != nullptr; }));
    auto *editor = qobject_cast<CreateCircleView *>(nav->topPage());
    ASSERT_TRUE(editor->circle().has_value());
    EXPECT_EQ(editor->circle()->id, 2);
    EXPECT_EQ(editor->action()->text(), QStringLiteral("编辑"));
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(storedCircle(), QStringLiteral("earlier"));
    // Waits until the panel is really gone and not just covered, so that the next opening cannot
    // be mistaken for this one.
    ASSERT_TRUE(test_wait::until([&] { return !nav->findChild<ChangeCircleDialog *>(); }));
    nav->pop();
    test_wait::drain();

    panel = openPanel();
    click(panel->entries().at(0));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->id, 1);
    // The stored text is parsed back and compared as a whole, so a field lost on the way to
    // storage would show.
    const std::optional<Json> stored = json_util::parse(storedCircle());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(TopicEntity::fromJson(*stored), chosen);
    ASSERT_TRUE(test_wait::until([&] { return !nav->findChild<ChangeCircleDialog *>(); }));
    // Choosing a circle and going home are separate callbacks; one click must not trigger both.
    EXPECT_EQ(homes, 0);
}

TEST_F(CirclePanels, AnEmptyPanelStillLeadsToTheSquareHomeAndANewApplication)
{
    // A failed list request still ends in a loaded panel, only without entries. The fixed entries
    // for the square, home and a new application have to keep working.
    dev().setReply(kMine, DevService::plainReply(10001, nullptr, QStringLiteral("busy")));
    ChangeCircleDialog *panel = openPanel();
    EXPECT_TRUE(panel->entries().isEmpty());
    EXPECT_EQ(panel->squareEntry()->text(), QStringLiteral("圈子广场  ›"));

    // The square opens over the panel, which stays.
    click(panel->squareEntry());
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<SelectCircleSortView *>(nav->topPage()) != nullptr; }));
    // Opened from here the square is for browsing, not for picking a circle for something else.
    EXPECT_FALSE(qobject_cast<SelectCircleSortView *>(nav->topPage())->isSelect());
    EXPECT_TRUE(nav->findChild<ChangeCircleDialog *>() != nullptr);
    nav->pop();
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == panel; }));

    click(panel->homeEntry());
    EXPECT_EQ(homes, 1);
    // Going home overwrites the earlier choice with an empty string instead of leaving the marker
    // in place.
    EXPECT_EQ(storedCircle(), QString());
    ASSERT_TRUE(test_wait::until([&] { return !nav->findChild<ChangeCircleDialog *>(); }));

    panel = openPanel();
    click(panel->createEntry());
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<CreateCircleView *>(nav->topPage()) != nullptr; }));
    auto *editor = qobject_cast<CreateCircleView *>(nav->topPage());
    EXPECT_FALSE(editor->circle().has_value());
    EXPECT_EQ(editor->action()->text(), QStringLiteral("提交"));
    // openPanel() has set the counter back, so the earlier trip home does not count here.
    EXPECT_EQ(homes, 0);
    EXPECT_FALSE(chosen.has_value());
}

// Adds the editor for circle applications to the panel fixture. Without a circle it is a new
// application, with one it is a correction.
class CircleApplication : public CirclePanels {
protected:
    CreateCircleView *openEditor(std::optional<TopicEntity> circle = std::nullopt)
    {
        auto *editor = new CreateCircleView(std::move(circle));
        nav->pushPage(editor, Navigator::Transition::none);
        // Two tags for the two categories from SetUp(). The tags arrive with a reply, so a test
        // may pick one only after this wait; a change in the number of categories has to be made
        // here too.
        EXPECT_TRUE(test_wait::until([&] { return editor->typeTags().size() == 2; }));
        return editor;
    }

    // Writes a real image file, since the editor is handed a path and the upload needs something
    // to read.
    QString pickedCover()
    {
        const QString path = dir.filePath(QStringLiteral("cover.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path);
        return path;
    }

    // Removes the folder with the cover when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(CircleApplication, EachMissingInputIsNamedInOrderAndNothingIsSent)
{
    struct Case {
        bool cover;
        QString name;
        bool type;
        QString toast;
    };
    // The rows follow the order of the checks: cover, then name, then type. A name that is
    // literally "null" counts as missing, just like an empty one.
    const Case cases[] = {{false, "好名字", true, "请上传圈子封面"},
                          {true, "null", true, "请输入圈子名称"},
                          {true, "", true, "请输入圈子名称"},
                          {true, "好名字", false, "请选择圈子类型"}};
    const QString cover = pickedCover();
    for (const Case &c : cases) {
        SCOPED_TRACE((c.toast + c.name).toStdString());
        CreateCircleView *editor = openEditor();
        if (c.cover) {
            // The hook belongs to the class, not to one editor, so it stays set for the following
            // rounds until it is cleared after the loop.
            CreateCircleView::pickCover = [cover]() -> QCoro::Task<std::optional<QString>> {
                co_return cover;
            };
            run(editor->chooseCover());
        }
        editor->nameField()->setText(c.name);
        if (c.type)
            click(editor->typeTags().at(0));
        // Drops the requests made while the editor was opening, so the sum below covers the submit
        // alone.
        dev().clearRequests();
        run(editor->submit());
        EXPECT_EQ(IMToast::currentText(), c.toast);
        EXPECT_EQ(requestsTo(kUpload) + requestsTo(kAdd) + requestsTo(kEdit), 0);
        nav->pop();
        test_wait::drain();
    }
    // Without this, editors in later tests of the same process would still pick this cover, whose
    // folder is gone by then.
    CreateCircleView::pickCover = nullptr;
}

TEST_F(CircleApplication, TheNameStopsAtFifteenWithoutSplittingAPair)
{
    CreateCircleView *editor = openEditor();
    // Sixteen characters go in and the last is dropped. The limit is applied to text set from code
    // as well, not only to typing.
    editor->nameField()->setText(QStringLiteral("一二三四五六七八九十一二三四五六"));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("一二三四五六七八九十一二三四五"));
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("15/15"));
    // Fourteen characters and an emoji (two units) would make sixteen: the emoji is left out whole.
    editor->nameField()->setText(QStringLiteral("一二三四五六七八九十一二三四😀"));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("一二三四五六七八九十一二三四"));
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("14/15"));
}

TEST_F(CircleApplication, ANewApplicationUploadsTheCoverAndGoesUnderReview)
{
    CreateCircleView *editor = openEditor();
    const QString cover = pickedCover();
    // The captured path lives in the lambda, not in the coroutine it starts, so the hook must stay
    // set until run() has returned. It is cleared right after that.
    CreateCircleView::pickCover = [cover]() -> QCoro::Task<std::optional<QString>> { co_return cover; };
    run(editor->chooseCover());
    CreateCircleView::pickCover = nullptr;
    // The leading space is deliberate: it has to reach the server and come back in the panel
    // untouched.
    editor->nameField()->setText(QStringLiteral(" 新圈子"));
    // The second tag is category 5, which is the parentId expected in the request.
    click(editor->typeTags().at(1));
    // A successful submit closes and destroys the page, so the raw pointer must not be used after
    // it. The guarded one turns null and can be waited on.
    QPointer<CreateCircleView> alive(editor);
    run(editor->submit());
    EXPECT_EQ(IMToast::currentText(), QStringLiteral("提交成功，请等待审核"));
    EXPECT_EQ(requestsTo(kUpload), 1);
    const auto request = dev().lastRequest(kAdd);
    ASSERT_TRUE(request.has_value());
    const Json sent = request->params();
    // The name goes as typed; exactly the three fields.
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.value("name", ""), " 新圈子");
    EXPECT_EQ(sent.value("parentId", Json()), Json(5));
    // The picture is sent as the address the upload returned, not as the local path of the cover.
    EXPECT_EQ(QString::fromStdString(sent.value("img", "")).left(4), QStringLiteral("http"));
    ASSERT_TRUE(test_wait::until([&] { return alive.isNull(); }));

    ChangeCircleDialog *panel = openPanel();
    // The circle from SetUp() is not listed because the viewer does not follow it, so the single
    // entry is the new application.
    ASSERT_EQ(panel->entries().size(), 1);
    EXPECT_EQ(ChangeCircleDialog::bandText(panel->circles().at(0)), QStringLiteral("审核中"));
    EXPECT_EQ(panel->circles().at(0).name, QStringLiteral(" 新圈子"));
}

TEST_F(CircleApplication, ACorrectionWithoutANewCoverSendsTheCurrentPictureAndUploadsNothing)
{
    TopicEntity circle;
    circle.id = 77;
    circle.name = QStringLiteral("旧名");
    circle.img = "https://cdn.example/old.png";
    circle.parentId = 5;
    // A failed review is one of the states in which a circle opens for correction.
    circle.status = 3;
    CreateCircleView *editor = openEditor(circle);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("旧名"));
    EXPECT_EQ(editor->type(), 5);
    // The parentId of 5 has to preselect the second tag, so submitting needs no further click.
    EXPECT_TRUE(editor->typeTags().at(1)->property("chosen").toBool());
    dev().clearRequests();
    run(editor->submit());
    EXPECT_EQ(requestsTo(kUpload), 0);
    // A correction goes to the edit path and carries the circle's id, which a new application does
    // not send.
    const auto request = dev().lastRequest(kEdit);
    ASSERT_TRUE(request.has_value());
    const Json body = request->params();
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body.begin().key(), "id");
    EXPECT_EQ(body.value("img", ""), "https://cdn.example/old.png");
    // The devservice knows no circle 77 of this user: the refusal keeps the page and its inputs.
    EXPECT_NE(IMToast::currentText(), QStringLiteral("提交成功，请等待审核"));
    EXPECT_EQ(nav->topPage(), editor);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("旧名"));
    // The submitting flag has to be released after a refusal too, or the user could not try again
    // from the same page.
    EXPECT_FALSE(editor->isSubmitting());
}

// Covers the page with the Following tab at index 0 and the Discover tab at index 1, and the
// circle home that takes their place once a circle is chosen.
class CircleTab : public CirclePanels {
protected:
    CircleHome *openHome()
    {
        auto *home = new CircleHome;
        nav->pushPage(home, Navigator::Transition::none);
        // The stored circle is read asynchronously. Tests act only after the read, so it cannot
        // finish in the middle of a click.
        EXPECT_TRUE(test_wait::until([&] { return home->storedCircleRead(); }));
        return home;
    }
};

// The tab's page opened from the Find tab's pane has a back arrow that closes it there; as the first page
// of its navigator it has none.
TEST_F(CircleTab, OpenedFromTheFindTabItHasAWayBack)
{
    auto *find = new FindView;
    show(find);
    QTest::mouseClick(find->entry(QStringLiteral("圈子")), Qt::LeftButton);
    auto *home = qobject_cast<CircleHome *>(find->detailNavigator()->topPage());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(test_wait::until([&] { return home->storedCircleRead(); }));
    ASSERT_NE(home->backButton(), nullptr);
    EXPECT_TRUE(home->backButton()->isVisible());
    click(home->backButton());
    // Going back clears the selection of the Find view, and its detail pane falls back to the
    // placeholder page.
    ASSERT_TRUE(test_wait::until([&] { return !find->selection().has_value(); }));
    EXPECT_EQ(find->detailNavigator()->topPage(), find->detailNavigator()->placeholder());

    Navigator own;
    auto *alone = new CircleHome;
    own.pushPage(alone, Navigator::Transition::none);
    own.resize(400, 700);
    own.show();
    // A child widget is never visible before its window is. Without this wait the check for the
    // hidden arrow would pass for the wrong reason.
    ASSERT_TRUE(test_wait::until([&] { return alone->isVisible(); }));
    EXPECT_FALSE(alone->backButton()->isVisible()) << "nothing to go back to";
}

TEST_F(CircleTab, ASignedOutTapOnFollowingAsksToSignInAndStaysOnDiscover)
{
    // Has to come before the page opens, so that it starts without a user.
    UserInfoVm::instance().logout();
    CircleHome *home = openHome();
    EXPECT_EQ(home->currentTab(), 1);
    click(home->tabs().at(0));
    EXPECT_EQ(loginPrompts, 1);
    EXPECT_EQ(home->currentTab(), 1);
    EXPECT_TRUE(home->tabs().at(1)->property("chosen").toBool());
    // The switch asks too, and opens no panel.
    click(home->changeButton());
    EXPECT_EQ(loginPrompts, 2);
    // Gives a panel that would open from the event loop the time to appear; only then does finding
    // none mean something.
    test_wait::drain();
    EXPECT_EQ(nav->findChild<ChangeCircleDialog *>(), nullptr);
}

TEST_F(CircleTab, AStoredCircleIsReadButTheTabsShowAndABadOneChangesNothing)
{
    // One text that cannot be parsed and one valid circle. Both leave the page on its tabs; they
    // differ only in whether storedCircle() has a value.
    for (const QString &stored :
         {QStringLiteral("{bad"), QStringLiteral("{\"id\":1,\"name\":\"火锅同好会\"}")}) {
        SCOPED_TRACE(stored.toStdString());
        run(SpUtil::saveSwitchCircle(stored));
        CircleHome *home = openHome();
        EXPECT_FALSE(home->chosenCircle().has_value());
        EXPECT_EQ(home->circleHome(), nullptr);
        EXPECT_NE(home->feed(1), nullptr);
        // Only the valid text begins with a brace and a quote, so the prefix tells which result to
        // expect.
        EXPECT_EQ(home->storedCircle().has_value(), stored.startsWith(QStringLiteral("{\"")));
        nav->pop();
        test_wait::drain();
    }
}

TEST_F(CircleTab, AChosenCircleReplacesTheTabsAndGoingHomeBringsThemBackFresh)
{
    // The panel lists what the viewer follows, so this gives it the single entry waited for below.
    CircleEndpoints::of(dev()).toggleFollow(1, kViewer);
    CircleHome *home = openHome();
    click(home->tabs().at(0));
    ASSERT_EQ(home->currentTab(), 0);
    // A guarded pointer, so the test can see that the old feed page is destroyed and not merely
    // hidden.
    QPointer<CirclePage> oldFollowing = home->feed(0);

    click(home->changeButton());
    ChangeCircleDialog *panel = nullptr;
    ASSERT_TRUE(test_wait::until([&] {
        // The panel can be found before its list has arrived, so the number of entries is part of
        // the condition.
        panel = nav->findChild<ChangeCircleDialog *>();
        return panel && panel->entries().size() == 1;
    }));
    click(panel->entries().at(0));
    ASSERT_TRUE(home->chosenCircle().has_value());
    ASSERT_NE(home->circleHome(), nullptr);
    CircleSortHome *circleHome = home->circleHome();
    EXPECT_TRUE(circleHome->showChange());
    EXPECT_EQ(circleHome->topic().id, 1);
    ASSERT_NE(circleHome->changeButton(), nullptr);
    ASSERT_TRUE(test_wait::until([&] { return !nav->findChild<ChangeCircleDialog *>(); }));

    // From the circle's own switch: home.
    click(circleHome->changeButton());
    ASSERT_TRUE(test_wait::until([&] {
        panel = nav->findChild<ChangeCircleDialog *>();
        return panel && panel->isLoaded();
    }));
    click(panel->homeEntry());
    EXPECT_FALSE(home->chosenCircle().has_value());
    EXPECT_EQ(home->circleHome(), nullptr);
    // The tab picked before the circle was chosen is kept, although its feed page is built anew.
    EXPECT_EQ(home->currentTab(), 0);
    ASSERT_NE(home->feed(0), nullptr);
    EXPECT_TRUE(test_wait::until([&] { return oldFollowing.isNull(); }));
    EXPECT_NE(home->feed(0), oldFollowing.data());
    EXPECT_EQ(storedCircle(), QString());
}

TEST_F(CircleTab, ChoosingAnotherCircleFromACircleHomeShowsItInPlace)
{
    CircleEndpoints::of(dev()).setCircles({Json{{"id", 1}, {"name", "火锅同好会"}, {"img", "a.png"}},
                                           Json{{"id", 2}, {"name", "烤鱼"}, {"img", "b.png"}}});
    // Only the second circle is followed, so the panel opened from circle 1 has exactly one entry,
    // and it is a different circle.
    CircleEndpoints::of(dev()).toggleFollow(2, kViewer);
    TopicEntity first;
    first.id = 1;
    first.name = QStringLiteral("火锅同好会");
    first.img = "a.png";
    // Collects the calls of the change callback, to show that a switch in place makes none.
    std::vector<std::optional<TopicEntity>> changes;
    auto *circleHome =
        new CircleSortHome(first, true, [&](std::optional<TopicEntity> c) { changes.push_back(c); });
    nav->pushPage(circleHome, Navigator::Transition::none);
    // Set before the switch, to check that it carries over to the new circle.
    circleHome->vm()->setSearchType(1);
    click(circleHome->changeButton());
    ChangeCircleDialog *panel = nullptr;
    ASSERT_TRUE(test_wait::until([&] {
        panel = nav->findChild<ChangeCircleDialog *>();
        return panel && panel->entries().size() == 1;
    }));
    click(panel->entries().at(0));
    // The topic and the view model switch within the click itself, while the name label may follow
    // later and is waited for.
    EXPECT_EQ(circleHome->topic().id, 2);
    EXPECT_EQ(circleHome->vm()->circleId(), QStringLiteral("2"));
    EXPECT_EQ(circleHome->vm()->searchType(), 1);
    EXPECT_TRUE(changes.empty());
    ASSERT_TRUE(test_wait::until([&] { return circleHome->nameLabel()->text() == QStringLiteral("烤鱼"); }));
}

} // namespace circle_panel_test
