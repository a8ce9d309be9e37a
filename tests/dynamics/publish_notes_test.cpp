/*
 * Drives the note, circle-post and publish pages through a Navigator with synthetic mouse and key
 * events, then checks the page's widgets, its view-model, the published request bodies and the
 * draft_notes table. A typical test opens a page, acts on a row or field, answers the pushed
 * picker by popping it with a QVariant, and reads the result back from the view-model. Such
 * results arrive through the event loop, so they are awaited or preceded by drainEvents(). Widget
 * pointers from a sheet or page hold only while it is open, so the tests fetch them again after
 * each reopening.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

#include "app/components/bottom_picker_sheet.h"
#include "app/components/confirm_dialog.h"
#include "app/components/image_viewer.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/dynamics/utils/db_manager.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/views/publish_uzone.h"
#include "app/dynamics/views/topic_view.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/views/chat/group/my_group.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "app/views/contact/select_friend_return_info_and_follow.h"
#include "app/views/shop/shop_web_view.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/dynamics/public_vm_fixture.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"

namespace public_vm_test {

namespace {

// Gives -1 when no row can be read, so a failed query is not mistaken for an empty draft table.
int draftCount()
{
    QSqlQuery query(foundations_test::run(DBManager::instance().database(), 5000));
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM draft_notes")));
    return query.next() ? query.value(0).toInt() : -1;
}

// Null when the top page is of another type. That makes it both a test of which page is in front
// and a way to reach it, so callers wait for a non-null result before using it.
template <class T> T *topOf(Navigator *navigator)
{
    return qobject_cast<T *>(navigator->topWidget());
}

// Typed as a keyboard or an input method commits it (any script).
void typeText(QWidget *field, const QString &text)
{
    field->setFocus();
    for (const QChar c : text) {
        // The key code says nothing here, so the field has to take the character from the event's
        // text. One event is sent per UTF-16 unit; a character outside the basic plane would
        // arrive as two halves.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

// The variant holds exactly QList<SelectUserReturnEntity>. A reader has to ask for that same type,
// as QVariant gives a default value for a type it can't convert to.
QVariant people(const QList<SelectUserReturnEntity> &list)
{
    return QVariant::fromValue(list);
}

} // namespace

class PublishNotesTest : public PublicVmFixture {
protected:
    // Opens an editor on the navigator and waits for its view-model's first preparation.
    template <class Page> Page *open(Page *page)
    {
        navigator->pushPage(page);
        pageRef = page;
        drainEvents();
        return page;
    }
    // With no arguments this opens an empty note. Files and sizes are parallel lists: sizes[i]
    // belongs to files[i].
    PublishNotes *openNote(QStringList files = {}, QList<ImgSize> sizes = {},
                           int editorType = PublicVm::kNote, QString circleId = {})
    {
        PublishNotesArguments arguments;
        arguments.files = std::move(files);
        arguments.sizes = std::move(sizes);
        arguments.editorType = editorType;
        arguments.circleName = circleId.isEmpty() ? QString() : QStringLiteral("茶友圈");
        // Moved only after the line above has tested circleId for emptiness; in the other order
        // the test would read a moved-from string.
        arguments.circleId = std::move(circleId);
        PublishNotes *page = open(new PublishNotes(arguments));
        // Categories are awaited for the note editor only. A test that opens another editor type
        // has to wait for the state it needs itself.
        if (editorType == PublicVm::kNote)
            EXPECT_TRUE(waitUntil([&] { return !page->vm().categoryNames().isEmpty(); }, 5000));
        return page;
    }
    // Covers both ways a page can be gone: already deleted, where pageRef is null, or off the
    // navigator's stack but still awaiting deletion.
    bool pageOpen() const { return pageRef && navigator->widgets().contains(pageRef.data()); }
    // maybePop() lets the page step in, which is how the draft question comes up. The tests call
    // pop() directly where a picker or viewer has to close with a given result.
    void back() { navigator->maybePop(); }
    ConfirmDialog *dialog() const { return topOf<ConfirmDialog>(navigator); }

    // A QPointer turns null when the page is deleted, so a test can ask about a closed page
    // without touching freed memory.
    QPointer<QWidget> pageRef;
};

// Nine pictures fill the strip. The add tile is null at nine and comes back at eight, so its
// presence shows whether there is room.
TEST_F(PublishNotesTest, PictureStripAddsUpToNineAndRemovesToEmpty)
{
    QStringList nine;
    QList<ImgSize> sizes;
    for (int i = 0; i < 9; ++i) {
        nine << picture(QStringLiteral("p%1.jpg").arg(i));
        sizes << ImgSize{64, 48};
    }
    PublishNotes *page = openNote(nine, sizes);
    WAIT_EQ(page->vm().imageList().size(), 9, 5000);
    EXPECT_EQ(page->imageTiles().size(), 9);
    EXPECT_EQ(page->addTile(), nullptr);

    // The picture and its size have to go together, or later sizes would describe the wrong
    // pictures. Both lists drop from nine to eight.
    page->removeImage(3);
    EXPECT_EQ(page->vm().imageList().size(), 8);
    EXPECT_EQ(page->vm().mediaSizes().size(), 8);
    ASSERT_NE(page->addTile(), nullptr);
    // Typing leaves the tiles as they are.
    const QPointer<QWidget> addTile = page->addTile();
    // Guarded pointers turn null if typing makes the page delete and rebuild its tiles, which a
    // comparison of tile counts would miss.
    const QPointer<QWidget> firstTile = page->imageTiles().first();
    typeText(page->contentField(), QStringLiteral("x"));
    drainEvents();
    EXPECT_EQ(page->vm().content(), QStringLiteral("x"));
    EXPECT_TRUE(addTile && firstTile);

    // The dialog answers three readable pictures and a missing file: the first readable one fills the strip.
    PickerHost host;
    // 30x20 differs from the 64x48 given to the first nine, so the size check below shows that the
    // new picture's own size was stored.
    const QString extra = picture(QStringLiteral("extra.png"), QSize(30, 20), "PNG");
    // Eight of nine places are taken, leaving room for one. The missing file uses up no place,
    // extra.png takes the free one, and x2.jpg and x3.jpg are left out.
    host.picker->answer = {QStringLiteral("/nowhere/gone.jpg"), extra, picture(QStringLiteral("x2.jpg")),
                           picture(QStringLiteral("x3.jpg"))};
    QTest::mouseClick(page->addTile(), Qt::LeftButton);
    WAIT_EQ(page->vm().imageList().size(), 9, 5000);
    EXPECT_EQ(page->vm().imageList().last(), extra);
    EXPECT_EQ(page->vm().mediaSizes().last(), (ImgSize{30, 20}));
    EXPECT_EQ(page->addTile(), nullptr);

    // A tap on a tile opens the viewer over all pictures at that one.
    QTest::mouseClick(page->imageTiles()[2], Qt::LeftButton);
    WAIT_TRUE(topOf<ImageViewer>(navigator), 5000);
    EXPECT_EQ(topOf<ImageViewer>(navigator)->count(), 9);
    EXPECT_EQ(topOf<ImageViewer>(navigator)->currentIndex(), 2);
    navigator->pop();
    drainEvents();

    // The remaining pictures move down after each removal, so index 0 is the next one each time
    // and nine passes empty the strip.
    for (int i = 0; i < 9; ++i)
        page->removeImage(0);
    // The type stays kImages with no picture left, which is why publishing below asks for one
    // instead of sending a text post.
    EXPECT_EQ(page->vm().type(), PublicVm::kImages);
    EXPECT_TRUE(page->imageTiles().isEmpty());
    // setText() is a change by the program and emits no textEdited, so the signal is emitted by
    // hand on the next line. insertText() on the content field needs no such help, as it counts as
    // an edit.
    page->titleField()->setText(QStringLiteral("题"));
    emit page->titleField()->textEdited(QStringLiteral("题"));
    page->contentField()->insertText(QStringLiteral("正文"));
    page->vm().setCategory(QStringLiteral("1"), QStringLiteral("美食"));
    // Title, content and category are all filled in by now, so the missing picture is what stops
    // the request.
    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    WAIT_EQ(toastText(), QStringLiteral("请上传图片"), 5000);
    EXPECT_EQ(publishRequests(), 0);
    EXPECT_TRUE(pageOpen());
}

TEST_F(PublishNotesTest, CirclePostFromACircleHidesNoteRowsAndSendsItsCircle)
{
    PublishNotes *page = openNote({}, {}, PublicVm::kCirclePost, QStringLiteral("77"));
    // openNote() waits for nothing more with this editor type, so the circle is awaited before the
    // page is examined.
    WAIT_EQ(page->vm().circleId(), QStringLiteral("77"), 5000);
    EXPECT_EQ(page->vm().type(), PublicVm::kTextOnly);
    EXPECT_TRUE(page->imageTiles().isEmpty());
    // Null here because the post is text only, not because a strip is full.
    EXPECT_EQ(page->addTile(), nullptr);
    EXPECT_EQ(page->titleField(), nullptr);
    // Rows that an editor does not offer are null, not hidden, so code that handles rows for
    // several editors has to test the pointer.
    for (auto row : {PublishNotes::Row::topic, PublishNotes::Row::category, PublishNotes::Row::group,
                     PublishNotes::Row::product})
        EXPECT_EQ(page->row(row), nullptr);
    for (auto row : {PublishNotes::Row::mention, PublishNotes::Row::location, PublishNotes::Row::visibility})
        EXPECT_NE(page->row(row), nullptr);
    EXPECT_EQ(page->publishButton()->text(), QStringLiteral("发布"));

    // A click outside the fields takes the focus away.
    navigator->window()->show();
    // Qt gives keyboard focus only inside an active window. Without showing and activating it,
    // hasFocus() would stay false.
    page->activateWindow();
    page->contentField()->setFocus();
    // Focus has to be there first; otherwise the check after the click would pass even if the
    // click did nothing.
    WAIT_TRUE(page->contentField()->hasFocus(), 5000);
    QWidget *column = page->findChild<QWidget *>(QStringLiteral("publishBody"));
    ASSERT_NE(column, nullptr);
    QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(column->width() - 4, column->height() - 4));
    EXPECT_FALSE(page->contentField()->hasFocus());
    page->contentField()->setFocus();
    typeText(page->contentField(), QStringLiteral("hello"));
    EXPECT_EQ(page->vm().content(), QStringLiteral("hello"));
    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    WAIT_EQ(publishRequests(), 1, 5000);
    const Json body = lastBody();
    // The circle id and the post type travel as strings. A missing key gives the Json() default,
    // which is unequal to the expected string, so the check fails instead of passing unseen.
    EXPECT_EQ(body.value("circleId", Json()), Json("77"));
    EXPECT_EQ(body.value("postType", Json()), Json("2"));
    EXPECT_EQ(body.value("content", Json()), Json("hello"));
}

TEST_F(PublishNotesTest, VisibilitySheet)
{
    PublishNotes *page = openNote();
    // Sets a known earlier choice, type 2 with one person, for the icon, the check mark and the
    // abandoned picker to be compared with.
    page->vm().setShowType(2, QStringLiteral("阿"), QStringLiteral("u1"));
    EXPECT_EQ(page->rowIcon(PublishNotes::Row::visibility).section('/', -1),
              QStringLiteral("icon_set_dynamics_permission_2.png"));

    // "只给谁看" opens the picker; going back from it keeps the previous choice, and the sheet is gone.
    QTest::mouseClick(page->row(PublishNotes::Row::visibility), Qt::LeftButton);
    WAIT_TRUE(page->visibilitySheet(), 5000);
    const auto rows = page->visibilitySheet()->findChildren<QPushButton *>(QStringLiteral("visibilityRow"));
    // Rows are clicked by position below. Position and show type are different numbers: index 1 is
    // type 2, index 2 is type 3, but index 3 is type 5.
    ASSERT_EQ(rows.size(), 5);
    QStringList names;
    for (QPushButton *row : rows)
        names << row->property("visibilityName").toString();
    EXPECT_EQ(names, (QStringList{"公开可见", "不给谁看", "只给谁看", "仅好友可见", "仅自己可见"}));
    // The check mark is a child label that exists only in the chosen row, so finding it or not
    // tells which row is chosen.
    EXPECT_NE(rows[1]->findChild<QLabel *>(QStringLiteral("visibilityCheck")), nullptr);
    QTest::mouseClick(rows[2], Qt::LeftButton);
    WAIT_TRUE(topOf<SelectFriendReturnInfoAndFollow>(navigator), 5000);
    // Popping without a value stands for going back. The type must stay 2 and the name must stay,
    // so the choice can't be stored before the picker answers.
    navigator->pop();
    drainEvents();
    EXPECT_EQ(page->vm().showType(), 2);
    EXPECT_EQ(page->vm().chosenNames(), QStringLiteral("阿"));
    EXPECT_EQ(navigator->topWidget(), page);

    // Chosen people: names and ids joined.
    QTest::mouseClick(page->row(PublishNotes::Row::visibility), Qt::LeftButton);
    WAIT_TRUE(page->visibilitySheet(), 5000);
    // The sheet was opened anew, so its buttons are looked up again; those in rows belong to the
    // earlier sheet.
    QTest::mouseClick(
        page->visibilitySheet()->findChildren<QPushButton *>(QStringLiteral("visibilityRow"))[2],
        Qt::LeftButton);
    WAIT_TRUE(topOf<SelectFriendReturnInfoAndFollow>(navigator), 5000);
    navigator->pop(
        people({{QStringLiteral("甲"), QStringLiteral("11")}, {QStringLiteral("乙"), QStringLiteral("12")}}));
    // Type 3 is stored once the picker has answered. Names and ids are joined with commas in the
    // same order, so the first name goes with the first id.
    WAIT_EQ(page->vm().showType(), 3, 5000);
    EXPECT_EQ(page->vm().chosenNames(), QStringLiteral("甲,乙"));
    EXPECT_EQ(page->vm().chosenIds(), QStringLiteral("11,12"));

    // "仅好友可见" clears the people, takes the check and icon 5.
    QTest::mouseClick(page->row(PublishNotes::Row::visibility), Qt::LeftButton);
    WAIT_TRUE(page->visibilitySheet(), 5000);
    QTest::mouseClick(
        page->visibilitySheet()->findChildren<QPushButton *>(QStringLiteral("visibilityRow"))[3],
        Qt::LeftButton);
    WAIT_EQ(page->vm().showType(), 5, 5000);
    EXPECT_TRUE(page->vm().chosenNames().isEmpty());
    EXPECT_EQ(page->rowText(PublishNotes::Row::visibility), QStringLiteral("仅好友可见"));
    EXPECT_EQ(page->rowIcon(PublishNotes::Row::visibility).section('/', -1),
              QStringLiteral("icon_set_dynamics_permission_5.png"));
    // Reopened to see that the mark has moved from the second row to the fourth and has not just
    // been added there.
    QTest::mouseClick(page->row(PublishNotes::Row::visibility), Qt::LeftButton);
    WAIT_TRUE(page->visibilitySheet(), 5000);
    const auto again = page->visibilitySheet()->findChildren<QPushButton *>(QStringLiteral("visibilityRow"));
    EXPECT_NE(again[3]->findChild<QLabel *>(QStringLiteral("visibilityCheck")), nullptr);
    EXPECT_EQ(again[1]->findChild<QLabel *>(QStringLiteral("visibilityCheck")), nullptr);
}

// Each case opens a new note, changes one thing and goes back. A place alone does not count as
// written, while a single character of content does.
TEST_F(PublishNotesTest, LeavingAsksOnlyWhenSomethingIsWritten)
{
    struct Case {
        const char *name;
        std::function<void(PublishNotes &)> arrange;
        // 0: closes at once; 1: asks, "确定"; 2: asks, "取消".
        int answer;
        // Rows expected in the table after this case, counting those of earlier cases. The kept
        // draft makes it 1, and the dropped one leaves it at 1.
        int drafts;
    };
    const std::vector<Case> cases = {
        {"a place only",
         [](PublishNotes &p) { p.vm().setSelectedLocationName(QStringLiteral("某地"), 1, 2); }, 0, 0},
        {"content, kept", [](PublishNotes &p) { typeText(p.contentField(), QStringLiteral("字")); }, 1, 1},
        {"content, dropped", [](PublishNotes &p) { typeText(p.contentField(), QStringLiteral("字")); }, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PublishNotes *page = openNote();
        c.arrange(*page);
        back();
        drainEvents();
        if (c.answer == 0) {
            EXPECT_FALSE(pageOpen());
        } else {
            ConfirmDialog *ask = dialog();
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("提示"));
            EXPECT_EQ(ask->messageLabel()->text(), QStringLiteral("是否保存草稿"));
            // Either answer closes the editor; they differ only in whether a draft is stored,
            // which the count after the branch checks.
            QTest::mouseClick(c.answer == 1 ? ask->confirmButton() : ask->cancelButton(), Qt::LeftButton);
            WAIT_TRUE(!pageOpen(), 5000);
            EXPECT_EQ(dialog(), nullptr);
        }
        EXPECT_EQ(draftCount(), c.drafts);
    }
}

TEST_F(PublishNotesTest, RowsSetCategoryTopicMentionAndRefuseTheShop)
{
    PublishNotes *page = openNote();
    // Category: the sheet over the service's names; "确定" takes the chosen one.
    QTest::mouseClick(page->row(PublishNotes::Row::category), Qt::LeftButton);
    WAIT_TRUE(topOf<BottomPickerSheet>(navigator), 5000);
    BottomPickerSheet *sheet = topOf<BottomPickerSheet>(navigator);
    // Index 1 is picked next, so there have to be two categories at least. Taking the second shows
    // that the choice comes from the sheet and not from its first entry.
    ASSERT_GE(sheet->list()->count(), 2);
    sheet->setCurrentIndex(1);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    WAIT_EQ(page->vm().categoryName(), page->vm().categoryNames()[1], 5000);
    // Names and ids are parallel lists, so the same index has to give both.
    EXPECT_EQ(page->vm().categoryId(), QString::number(page->vm().categoryIds()[1]));
    EXPECT_EQ(page->rowText(PublishNotes::Row::category), page->vm().categoryNames()[1]);

    // Topic into "ab|cd".
    page->contentField()->setText(QStringLiteral("abcd"));
    // Equal start and end put a bare caret between "b" and "c", where the topic is then inserted.
    page->contentField()->setSelection(2, 2);
    QTest::mouseClick(page->row(PublishNotes::Row::topic), Qt::LeftButton);
    WAIT_TRUE(topOf<TopicView>(navigator), 5000);
    EXPECT_EQ(topOf<TopicView>(navigator)->type(), PublicVm::kNote);
    TopicEntity topic;
    topic.id = 9;
    topic.name = QStringLiteral("茶");
    navigator->pop(QVariant::fromValue(topic));
    // The numeric id 9 becomes the string "9", and a type is added. The insert brings a space on
    // either side: "ab" + " #{...} " + "cd".
    const QString topicRaw = QStringLiteral(R"(ab #{"name":"茶","id":"9","type":"1"} cd)");
    WAIT_EQ(page->vm().content(), topicRaw, 5000);
    EXPECT_EQ(page->contentField()->shownText(), QStringLiteral("ab #茶 cd"));

    // Mentions at the caret, one per person.
    QTest::mouseClick(page->row(PublishNotes::Row::mention), Qt::LeftButton);
    WAIT_TRUE(topOf<SelectFriendReturnInfoAndFollow>(navigator), 5000);
    navigator->pop(people({{QStringLiteral("Bo"), QStringLiteral("12")}}));
    WAIT_TRUE(page->vm().content().contains(QStringLiteral(R"( @{"name":"Bo","userId":"12"} )")), 5000);
    // There are two spaces after the topic: one ends the topic's token, the other begins the
    // inserted mention. The caret was left right behind the topic, so the mention lands before
    // "cd".
    EXPECT_EQ(page->contentField()->shownText(), QStringLiteral("ab #茶  @Bo cd"));

    // Place: the close mark clears it.
    page->vm().setSelectedLocationName(QStringLiteral("西湖"), 120.1, 30.2);
    // The longitude is passed first, then the latitude. Clearing the place has to reset the
    // coordinates too, or a post could carry the position of a place no longer shown.
    EXPECT_EQ(page->rowText(PublishNotes::Row::location), QStringLiteral("西湖"));
    EXPECT_FALSE(page->locationClearButton()->isHidden());
    EXPECT_EQ(page->locationClearButton()->toolTip(), S::current()->notes_hide_location());
    QTest::mouseClick(page->locationClearButton(), Qt::LeftButton);
    EXPECT_TRUE(page->vm().locationName().isEmpty());
    EXPECT_EQ(page->vm().latitude(), 0);
    EXPECT_EQ(page->rowText(PublishNotes::Row::location), QStringLiteral("标记地址"));
    EXPECT_TRUE(page->locationClearButton()->isHidden());

    // Group: the groups page in picking mode; its record links the group.
    QTest::mouseClick(page->row(PublishNotes::Row::group), Qt::LeftButton);
    WAIT_TRUE(topOf<MyGroup>(navigator), 5000);
    GroupInfoEntity group;
    group.g_id = QStringLiteral("g7");
    group.g_name = QStringLiteral("茶友群");
    // The variant holds a GroupInfoEntity. Its id and name both have to reach the view-model, as
    // the row shows only the name.
    navigator->pop(QVariant::fromValue(group));
    WAIT_EQ(page->vm().groupName(), QStringLiteral("茶友群"), 5000);
    EXPECT_EQ(page->vm().groupId(), QStringLiteral("g7"));
    EXPECT_EQ(page->rowText(PublishNotes::Row::group), QStringLiteral("茶友群"));

    // Product: the refusal page, whose address is never loaded; back changes nothing.
    QTest::mouseClick(page->row(PublishNotes::Row::product), Qt::LeftButton);
    WAIT_TRUE(topOf<ShopWebView>(navigator), 5000);
    ShopWebView *shop = topOf<ShopWebView>(navigator);
    EXPECT_TRUE(shop->address().endsWith(QStringLiteral("&toProduct=1")));
    EXPECT_NE(shop->findChild<QLabel *>(QStringLiteral("shopPrompt")), nullptr);
    EXPECT_EQ(shop->findChild<QLabel *>(QStringLiteral("shopPrompt"))->text(),
              QStringLiteral("请在App端支付购买"));
    // A result that does not parse as JSON is ignored and the row keeps its placeholder.
    navigator->pop(QStringLiteral("not json"));
    drainEvents();
    EXPECT_TRUE(page->vm().productName().isEmpty());
    EXPECT_EQ(page->rowText(PublishNotes::Row::product), QStringLiteral("添加宝贝"));
    // A JSON list gives its first product.
    QTest::mouseClick(page->row(PublishNotes::Row::product), Qt::LeftButton);
    WAIT_TRUE(topOf<ShopWebView>(navigator), 5000);
    navigator->pop(QStringLiteral(
        R"([{"productId":5,"name":"茶叶","image":"https://cdn.example/t.jpg"},{"productId":6}])"));
    // The numeric productId 5 is stored as the string "5". The second entry has no name and plays
    // no part.
    WAIT_EQ(page->vm().productName(), QStringLiteral("茶叶"), 5000);
    EXPECT_EQ(page->vm().productId(), QStringLiteral("5"));
}

// This editor has a class of its own but shares the Row values with PublishNotes, and it reports
// the circle-post editor type.
TEST_F(PublishNotesTest, TextOnlyEditor)
{
    auto *page = open(new PublishNotesFriend(0));
    EXPECT_EQ(page->vm().editorType(), PublicVm::kCirclePost);
    EXPECT_EQ(page->titleField(), nullptr);
    EXPECT_EQ(page->row(PublishNotes::Row::topic), nullptr);
    EXPECT_EQ(page->row(PublishNotes::Row::category), nullptr);
    EXPECT_EQ(page->addTile(), nullptr);

    // Location and visibility alone: closes on back without asking.
    page->vm().setSelectedLocationName(QStringLiteral("某地"), 116.4, 39.9);
    page->vm().setShowType(5);
    back();
    drainEvents();
    EXPECT_FALSE(pageOpen());

    // The first editor has been closed, so page is pointed at a new one before it is used again.
    page = open(new PublishNotesFriend(0));
    // Three spaces count as no content, so the request is refused with a toast.
    typeText(page->contentField(), QStringLiteral("   "));
    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    WAIT_EQ(toastText(), QStringLiteral("请输入内容"), 5000);
    EXPECT_EQ(publishRequests(), 0);

    // setText() emits no textEdited, so emptying the field would leave the spaces in the
    // view-model. Both are cleared before the next text is typed.
    page->contentField()->setText(QString());
    page->vm().setContent(QString());
    typeText(page->contentField(), QStringLiteral("hi"));
    QTest::mouseClick(page->row(PublishNotes::Row::mention), Qt::LeftButton);
    WAIT_TRUE(topOf<SelectFriendReturnInfoAndFollow>(navigator), 5000);
    navigator->pop(people({{QStringLiteral("Ann"), QStringLiteral("20001")}}));
    const QString raw = QStringLiteral(R"(hi @{"name":"Ann","userId":"20001"} )");
    WAIT_EQ(page->vm().content(), raw, 5000);
    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    WAIT_EQ(publishRequests(), 1, 5000);
    const Json body = lastBody();
    // The content goes out in its raw form, with the mention as JSON and its closing space kept.
    EXPECT_EQ(body.value("content", Json()), Json(raw.toStdString()));
    // The type is a number while postType is a string; a reader of the body has to keep the two
    // apart.
    EXPECT_EQ(body.value("type", Json()), Json(0));
    EXPECT_EQ(body.value("postType", Json()), Json("2"));
    // No files and no circle are sent as empty strings. Leaving the keys out would give null here
    // and fail.
    EXPECT_EQ(body.value("fileUrls", Json()), Json(""));
    EXPECT_EQ(body.value("circleId", Json()), Json(""));
}

TEST_F(PublishNotesTest, PublishRoutePageSendsAndStoresNothing)
{
    auto *page = new PublishUzone;
    navigator->pushPage(page);
    drainEvents();
    EXPECT_EQ(page->publishButton()->text(), S::current()->uzone_publish());
    EXPECT_EQ(page->publishButton()->size(), QSize(70, 34));
    typeText(page->field(), QStringLiteral("想法"));
    // Counted after the page has opened and the text is typed, so only requests caused by the
    // three clicks would show as a difference.
    const auto before = dev().requests().size();
    for (QPushButton *button : {page->publishButton(), page->locationRow(), page->remindRow()})
        QTest::mouseClick(button, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(dev().requests().size(), before);
    // The page stays on top with its text unchanged, so none of the buttons closes it or opens
    // another page.
    EXPECT_EQ(navigator->topWidget(), page);
    EXPECT_EQ(draftCount(), 0);
    EXPECT_EQ(page->field()->text(), QStringLiteral("想法"));
}

} // namespace public_vm_test
