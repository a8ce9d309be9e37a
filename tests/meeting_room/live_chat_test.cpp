// The meeting room's chat: who may open the input sheet, what sending a text or a picture publishes and
// shows, the sheet's send and picture buttons, and how each kind of line is laid out.
#include "tests/meeting_room/meeting_room_test_fixture.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <QTest>

#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "app/views/voice_live/view/live_chat_input_sheet.h"
#include "app/views/voice_live/view/live_chat_list.h"
#include "devservice/control_endpoints.h"
#include "l10n/s.h"
#include "tests/support/recording_screen_wake_lock.h"
#include "app/generated/toolkit_locale.h"

namespace meeting_room_test {

namespace {

using voice_live::LiveAudioRoom;
using voice_live::LiveChatDelegate;
using voice_live::LiveChatEntity;
using voice_live::LiveChatInputSheet;
using voice_live::LiveChatListModel;

const QString kCheckPath = QStringLiteral("io-im/api/chat/checkText");

class LiveChatTest : public MeetingRoomTest {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        MeetingRoomTest::SetUp();
        app_state::pluginRegistrar()->registerService<ScreenWakeLockService>(wakeLock);
    }
    void TearDown() override
    {
        LiveChatInputSheet::pickImage = {};
        delete screen.data();
        test_wait::drain();
        MeetingRoomTest::TearDown();
    }

public:
    // Ann's room with Cat as admin and Bob as plain participant, public chat as given.
    void roomWithChat(bool publicChat)
    {
        annOpens();
        joins(cat);
        joins(bob);
        as(ann);
        ASSERT_TRUE(run(api().addOrRemoveLiveAdmin(roomNo, cat.uid)).isSuccess());
        voice_live::RoomSettingsChange change;
        change.screenSpeech = publicChat ? 1 : 2;
        ASSERT_TRUE(run(api().setLiveRoom(roomNo, change)).isSuccess());
    }
    // `u`'s room screen, shown on its own.
    LiveController *openScreen(const User &u, bool isOwner, Navigator *on = nullptr)
    {
        as(u);
        screen = new LiveAudioRoom(isOwner, roomNo, kCode);
        QObject::connect(LiveController::instance(), &LiveController::toastShown, screen,
                         [this](const QString &text) { toasts << text; });
        if (on) {
            on->pushPage(screen, Navigator::Transition::none);
        } else {
            screen->resize(375, 800);
            screen->show();
        }
        EXPECT_TRUE(test_wait::until([&] {
            LiveController *c = LiveController::instance();
            return c && room() && room()->state() == MediaRoom::State::connected && c->room() == room();
        }));
        test_wait::drain();
        oneSecond();
        answered(kInfoPath);
        return LiveController::instance();
    }
    // The chat envelopes published (text and picture), parsed.
    std::vector<Json> chatEnvelopes() const
    {
        std::vector<Json> out;
        for (const FakeMediaRoom::SentData &d : room()->sentData()) {
            const std::optional<Json> e = json_util::parse(d.payload);
            if (e && (e->value("msgType", -1) == 0 || e->value("msgType", -1) == 16))
                out.push_back(*e);
        }
        return out;
    }
    static QStringList chatContents(const LiveController &c, std::int64_t kind)
    {
        QStringList out;
        for (const LiveChatEntity &l : c.chatList())
            if (l.msgType == kind)
                out << l.content.value_or(QString());
        return out;
    }

    QPointer<LiveAudioRoom> screen;
    std::shared_ptr<RecordingScreenWakeLock> wakeLock = std::make_shared<RecordingScreenWakeLock>();
};

} // namespace

// Public chat off holds back only plain participants; a ban holds back anyone, with public chat on.
TEST_F(LiveChatTest, GatesOfThePillAndTheEmojiPicture)
{
    roomWithChat(false);
    struct Case {
        const char *who;
        const User *user;
        bool owner;
        const char *refusal;
    };
    const Case cases[] = {
        {"owner", &ann, true, ""},
        {"admin", &cat, false, ""},
        {"participant", &bob, false, "已禁止公屏发言"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.who);
        const QPointer<LiveController> c = enter(*k.user, k.owner);
        ASSERT_TRUE(c);
        oneSecond();
        answered(kInfoPath);
        int sheets = 0;
        QObject::connect(c, &LiveController::showBottomInput, c, [&] { ++sheets; });
        for (const bool emoji : {false, true}) {
            toasts.clear();
            const bool opened = c->openChatInput(emoji);
            EXPECT_EQ(opened, *k.refusal == 0);
            if (opened) {
                EXPECT_TRUE(toasts.isEmpty());
                EXPECT_EQ(c->showEmoji(), emoji);
            } else {
                EXPECT_EQ(toasts, QStringList{QString::fromUtf8(k.refusal)});
            }
        }
        EXPECT_EQ(sheets, *k.refusal == 0 ? 2 : 0);
        run(c->disconnect());
    }

    as(ann);
    voice_live::RoomSettingsChange on;
    on.screenSpeech = 1;
    ASSERT_TRUE(run(api().setLiveRoom(roomNo, on)).isSuccess());
    ASSERT_TRUE(run(api().banUser(roomNo, 4, bob.uid)).isSuccess());
    const QPointer<LiveController> c = enter(bob, false);
    ASSERT_TRUE(c);
    oneSecond();
    answered(kInfoPath);
    toasts.clear();
    EXPECT_FALSE(c->openChatInput(true));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("您已被禁言")});
}

// A text goes out once the service let it through, as a line with its nine keys in order, and shows once
// published; refused, failed or picture sends.
TEST_F(LiveChatTest, SendingTextsAndPictures)
{
    as(bob);
    {
        LiveController &idle = LiveController::obtain();
        run(idle.sendChatMessage(QStringLiteral("独自")));
        EXPECT_EQ(chatContents(idle, 0), QStringList{QStringLiteral("独自")}) << "no room: kept locally";
        EXPECT_TRUE(hub->rooms().isEmpty());
        run(idle.disconnect());
    }
    roomWithChat(true);
    const QPointer<LiveController> c = enter(bob, false);
    ASSERT_TRUE(c);
    oneSecond();

    run(c->sendChatMessage(QStringLiteral("你好")));
    std::vector<Json> sent = chatEnvelopes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("userId", std::string()), bob.uid.toStdString());
    EXPECT_EQ(sent[0].value("nickName", std::string()), "Bob");
    const std::optional<Json> line =
        json_util::parse(QByteArray::fromStdString(sent[0].value("content", std::string())));
    ASSERT_TRUE(line);
    std::vector<std::string> keys;
    for (auto it = line->begin(); it != line->end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "content", "userId", "msgType", "headFrameUrl",
                                              "nobilityUrl", "danUrl", "bubble", "userVip"}));
    EXPECT_EQ(line->value("content", std::string()), "你好");
    EXPECT_EQ(line->value("name", std::string()), "Bob");
    EXPECT_EQ(chatContents(*c, 0), QStringList{QStringLiteral("你好")});

    // Refused by the service: nothing published, nothing shown.
    ASSERT_TRUE(ControlEndpoints::of(dev()).setFailures(
        Json{{"refusePath", kCheckPath.toStdString()}, {"msg", "内容违规"}, {"status", 30004}}));
    run(c->sendChatMessage(QStringLiteral("坏话")));
    ASSERT_TRUE(ControlEndpoints::of(dev()).setFailures(Json{{"allowPath", kCheckPath.toStdString()}}));
    EXPECT_EQ(chatEnvelopes().size(), 1u);
    EXPECT_EQ(chatContents(*c, 0), QStringList{QStringLiteral("你好")});

    // A failing publish shows no line.
    room()->failNextPublishData(QString::fromLatin1(media_room_errors::kPublish));
    run(c->sendChatMessage(QStringLiteral("丢了")));
    EXPECT_EQ(chatContents(*c, 0), QStringList{QStringLiteral("你好")});

    // Two quick sends keep their order; spaces are a text.
    startDetached(c->sendChatMessage(QStringLiteral("一")), "test");
    startDetached(c->sendChatMessage(QStringLiteral("  ")), "test");
    EXPECT_TRUE(test_wait::until([&] { return chatContents(*c, 0).size() == 3; }));
    EXPECT_EQ(chatContents(*c, 0),
              (QStringList{QStringLiteral("你好"), QStringLiteral("一"), QStringLiteral("  ")}));

    run(c->sendChatImageMessage(QStringLiteral("https://cdn.example/p.png")));
    sent = chatEnvelopes();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().value("msgType", -1), 16);
    EXPECT_EQ(chatContents(*c, 16), QStringList{QStringLiteral("https://cdn.example/p.png")});
}

// Lines go out in the order they were sent: a text whose check is answered late holds back the picture and
// the text sent after it (whose check was answered at once), and all three follow in turn once it is
// answered.
TEST_F(LiveChatTest, ALineWaitsForTheLinesSentBeforeIt)
{
    roomWithChat(true);
    const QPointer<LiveController> c = enter(bob, false);
    ASSERT_TRUE(c);
    oneSecond();
    answered(kInfoPath);
    const auto shownLines = [&] {
        QStringList out;
        for (const LiveChatEntity &l : c->chatList())
            if (l.msgType == 0 || l.msgType == 16)
                out << l.content.value_or(QString());
        return out;
    };
    const QString picture = QStringLiteral("https://cdn.example/p.png");

    dev().holdPath(kCheckPath);
    startDetached(c->sendChatMessage(QStringLiteral("一")), "test");
    WAIT_EQ(dev().heldCount(), 1, 5000);
    dev().unholdPath(kCheckPath);
    startDetached(c->sendChatImageMessage(picture), "test");
    startDetached(c->sendChatMessage(QStringLiteral("二")), "test");
    // The later text's check is answered; only the held one is still out.
    WAIT_EQ(http_request::_requestingList().size(), 1, 5000);
    test_wait::drain();
    EXPECT_TRUE(chatEnvelopes().empty());
    EXPECT_TRUE(shownLines().isEmpty());

    ASSERT_EQ(dev().releaseHeld(kCheckPath), 1);
    WAIT_EQ(shownLines().size(), 3, 5000);
    const QStringList expected{QStringLiteral("一"), picture, QStringLiteral("二")};
    EXPECT_EQ(shownLines(), expected);
    QStringList published;
    for (const Json &e : chatEnvelopes()) {
        const std::optional<Json> line =
            json_util::parse(QByteArray::fromStdString(e.value("content", std::string())));
        published << (line ? QString::fromStdString(line->value("content", std::string())) : QString());
    }
    EXPECT_EQ(published, expected);
}

// A line's avatar shows its writer and opens the writer's dynamics page over the room screen.
TEST_F(LiveChatTest, ALinesAvatarOpensItsWritersPage)
{
    roomWithChat(true);
    QWidget window;
    window.resize(375, 800);
    auto *nav = new Navigator(&window);
    nav->setGeometry(window.rect());
    window.show();
    LiveController *c = openScreen(ann, true, nav);
    ASSERT_TRUE(c);
    run(c->sendChatMessage(QStringLiteral("看我")));
    QListView *list = screen->chatList();
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    ASSERT_EQ(voice_live::LiveChatListModel::lineAt(last)->content.value_or(QString()),
              QStringLiteral("看我"));
    list->scrollTo(last);
    auto *delegate = qobject_cast<LiveChatDelegate *>(list->itemDelegate());
    const QRect avatar = delegate->layoutInView(list, last).rect(QStringLiteral("avatar"));
    ASSERT_FALSE(avatar.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, avatar.center());
    OtherDynamicsPeopleInfo *person = nullptr;
    ASSERT_TRUE(test_wait::until(
        [&] { return (person = qobject_cast<OtherDynamicsPeopleInfo *>(nav->topWidget())) != nullptr; }));
    EXPECT_EQ(person->userId(), ann.uid);
}

// The sheet comes up from the bottom edge while pages animate, and stands in place at once when they do not.
TEST_F(LiveChatTest, TheInputSheetSlidesUpWhenPagesAnimate)
{
    roomWithChat(true);
    LiveController *c = openScreen(bob, false);
    ASSERT_TRUE(c);
    const int saved = Navigator::transitionDurationMs();
    for (const int duration : {200, 0}) {
        Navigator::setTransitionDurationMs(duration);
        ASSERT_TRUE(c->openChatInput(false));
        QPointer<LiveChatInputSheet> sheet = screen->inputSheet();
        ASSERT_TRUE(sheet);
        auto *panel = sheet->findChild<QWidget *>(QStringLiteral("liveChatInputPanel"));
        ASSERT_TRUE(panel);
        if (duration > 0)
            EXPECT_EQ(panel->y(), sheet->height()) << "it starts below the screen";
        else
            EXPECT_EQ(panel->geometry().bottom(), sheet->rect().bottom()) << "it stands at the bottom";
        sheet->dismiss();
        ASSERT_TRUE(test_wait::until([&] { return sheet.isNull(); }));
    }
    Navigator::setTransitionDurationMs(saved);
}

// The sheet on the room screen: empty texts stay with a toast, a text closes it, a picture is uploaded first.
TEST_F(LiveChatTest, TheInputSheetSendsTextsAndPictures)
{
    roomWithChat(true);
    LiveController *c = openScreen(bob, false);
    ASSERT_TRUE(c);
    QTest::mouseClick(screen->inputPill(), Qt::LeftButton);
    test_wait::drain();
    QPointer<LiveChatInputSheet> sheet = screen->inputSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(c->showEmoji());
    EXPECT_FALSE(sheet->emojiPanel()->isVisible());

    for (const char *empty : {"", "null"}) {
        toasts.clear();
        sheet->field()->setText(QString::fromUtf8(empty));
        sheet->sendButton()->click();
        test_wait::drain();
        EXPECT_EQ(toasts, QStringList{S::current()->dynamics_fill_comment_tip()}) << empty;
        EXPECT_TRUE(sheet) << empty;
    }
    sheet->emojiToggle()->click();
    EXPECT_TRUE(c->showEmoji());
    EXPECT_TRUE(sheet->emojiPanel()->isVisible());
    sheet->field()->setText(QStringLiteral("大家好"));
    sheet->sendButton()->click();
    EXPECT_TRUE(test_wait::until([&] { return !sheet; }));
    EXPECT_TRUE(test_wait::until([&] { return chatContents(*c, 0).contains(QStringLiteral("大家好")); }));
    EXPECT_TRUE(c->chatDraft().isEmpty());

    // Pictures: cancelled, refused upload (the sheet stays), uploaded.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    std::optional<QString> chosen;
    LiveChatInputSheet::pickImage = [&]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> answer = chosen;
        co_return answer;
    };
    ASSERT_TRUE(c->openChatInput(false));
    test_wait::drain();
    sheet = screen->inputSheet();
    ASSERT_TRUE(sheet);
    run(sheet->sendPicture());
    EXPECT_TRUE(sheet);
    chosen = picture;
    dev().setUploadRefused(true);
    run(sheet->sendPicture());
    EXPECT_TRUE(sheet);
    EXPECT_TRUE(chatContents(*c, 16).isEmpty());
    dev().setUploadRefused(false);
    run(sheet->sendPicture());
    EXPECT_TRUE(test_wait::until([&] { return !chatContents(*c, 16).isEmpty(); }));
    EXPECT_FALSE(sheet);
    EXPECT_EQ(chatEnvelopes().back().value("msgType", -1), 16);
}

// The field shows the markup the way the comment boxes do (a mention as "@name" in its colour, edited whole)
// while it keeps and sends the raw text; copy and cut hand out the plain form.
TEST_F(LiveChatTest, TheInputFieldShowsThePlainFormAndSendsTheRawText)
{
    const QString mention = QStringLiteral(R"(@{"name":"Ann","userId":"12"} )");
    const QString raw = QStringLiteral("x ") + mention + QStringLiteral("y");
    roomWithChat(true);
    LiveController *c = openScreen(bob, false);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->openChatInput(false));
    test_wait::drain();
    QPointer<LiveChatInputSheet> sheet = screen->inputSheet();
    ASSERT_TRUE(sheet);
    SpecialTextField *field = sheet->field();
    field->setText(raw);
    EXPECT_EQ(c->chatDraft(), raw);
    EXPECT_EQ(field->text(), raw);

    // On screen: the name after "@", coloured; the plain text around it is not.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("x @Ann y"));
    const QList<QTextEdit::ExtraSelection> colours = field->extraSelections();
    ASSERT_EQ(colours.size(), 1);
    EXPECT_EQ(colours[0].cursor.selectedText(), QStringLiteral("@Ann "));
    EXPECT_EQ(colours[0].format.foreground().color(), QColor(0x23, 0x43, 0x69));

    // Backspace right after the mention takes it out whole, from the field and from the draft.
    field->setSelection(static_cast<int>(2 + mention.size()), static_cast<int>(2 + mention.size()));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("x y"));
    EXPECT_EQ(c->chatDraft(), QStringLiteral("x y"));
    field->setText(raw);

    QClipboard *clipboard = QGuiApplication::clipboard();
    struct Case {
        const char *what;
        int base;
        int extent;
        QString copied;
    };
    const Case cases[] = {
        {"mention and after", 2, static_cast<int>(raw.size()), QStringLiteral("@Ann y")},
        {"backwards, all", static_cast<int>(raw.size()), 0, QStringLiteral("x @Ann y")},
        {"plain only", 0, 1, QStringLiteral("x")},
        {"nothing selected", 3, 3, QStringLiteral("unchanged")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        clipboard->setText(QStringLiteral("unchanged"));
        field->setSelection(k.base, k.extent);
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), k.copied);
        EXPECT_EQ(field->text(), raw);
    }

    // The field's menu copies the same way as the keys.
    clipboard->clear();
    field->setSelection(2, static_cast<int>(raw.size()));
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4),
                              field->viewport()->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(field->viewport(), &request);
    QMenu *menu = field->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    QAction *copy = menu->findChild<QAction *>(QStringLiteral("edit-copy"));
    ASSERT_TRUE(copy);
    copy->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("@Ann y"));
    menu->close();

    // A cut: the plain form on the clipboard, the raw range out of the field and out of the draft.
    clipboard->clear();
    field->setSelection(2, static_cast<int>(2 + mention.size()));
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("@Ann "));
    EXPECT_EQ(field->text(), QStringLiteral("x y"));
    EXPECT_EQ(field->value().selectionEnd, 2);
    EXPECT_EQ(c->chatDraft(), QStringLiteral("x y"));
    EXPECT_TRUE(field->extraSelections().isEmpty());

    // Closing keeps the text; the reopened sheet shows it again and sends the raw markup.
    sheet->dismiss();
    EXPECT_TRUE(test_wait::until([&] { return !sheet; }));
    ASSERT_TRUE(c->openChatInput(false));
    test_wait::drain();
    sheet = screen->inputSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("x y"));
    sheet->field()->setText(raw);
    sheet->sendButton()->click();
    EXPECT_TRUE(test_wait::until([&] { return chatContents(*c, 0).contains(raw); }));
    ASSERT_FALSE(chatEnvelopes().empty());
    const std::optional<Json> line =
        json_util::parse(QByteArray::fromStdString(chatEnvelopes().back().value("content", std::string())));
    ASSERT_TRUE(line);
    EXPECT_EQ(QString::fromStdString(line->value("content", std::string())), raw);
}

// The painted rows: gift lines without a header, entrance and notice texts, a VIP's badge; the scroll to the
// end animates only from far enough above it.
TEST_F(LiveChatTest, LinesAreLaidOutByKind)
{
    const auto make = [](std::int64_t kind, const QString &name, const QString &content,
                         const char *vip = "0") {
        LiveChatEntity l;
        l.msgType = kind;
        l.name = name;
        l.content = content;
        l.userId = QStringLiteral("u1");
        l.userVip = QString::fromLatin1(vip);
        return l;
    };
    const Json gift{
        {"giftName", "一二三四五六七八九"}, {"giftNum", "1"}, {"fromUserName", "C"}, {"toUserName", "A,B"}};
    const QString giftText = QString::fromStdString(gift.dump());
    QListView view;
    view.resize(375, 300);
    auto *delegate = new LiveChatDelegate(&view);
    view.setItemDelegate(delegate);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    LiveChatListModel model;
    model.setLines({make(4, "A", giftText), make(4, "B", giftText), make(9, "Dan", QString()),
                    make(10, QString(), QStringLiteral("明天开会")),
                    make(0, "Vic", QStringLiteral("hi"), "1"),
                    make(16, "Pic", QStringLiteral("http://evil.example/x.png"))});
    view.setModel(&model);
    view.show();
    const auto layout = [&](int row) { return delegate->layoutInView(&view, model.index(row)); };
    EXPECT_EQ(layout(0).text("gift"), QStringLiteral("C送给A【一二三四五六七八...】x1"));
    EXPECT_EQ(layout(1).text("gift"), QStringLiteral("C送给B【一二三四五六七八...】x1"));
    EXPECT_FALSE(layout(0).contains("avatar"));
    EXPECT_FALSE(layout(3).contains("avatar"));
    EXPECT_EQ(layout(2).text("entrance"), S::current()->meeting_entered(QStringLiteral("Dan")));
    EXPECT_TRUE(layout(2).contains("avatar"));
    EXPECT_EQ(layout(3).text("notice"), S::current()->meeting_notice(QStringLiteral("明天开会")));
    EXPECT_TRUE(layout(4).contains("badge:vip"));
    EXPECT_FALSE(layout(2).contains("badge:vip"));
    EXPECT_EQ(layout(5).rect("picture").size(),
              QSize(LiveChatDelegate::kPicture, LiveChatDelegate::kPicture));
    // Peers' picture addresses: https, or http on this machine only.
    EXPECT_FALSE(LiveChatDelegate::isFetchable(QStringLiteral("http://evil.example/x.png")));
    EXPECT_FALSE(LiveChatDelegate::isFetchable(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(LiveChatDelegate::isFetchable(QStringLiteral("http://127.0.0.1:8080/x.png")));
    EXPECT_TRUE(LiveChatDelegate::isFetchable(QStringLiteral("https://cdn.example/x.png")));

    // Far from the end the scroll animates over 200 ms of the UI clock; at the end nothing moves.
    std::vector<LiveChatEntity> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(make(0, "N", QStringLiteral("line %1").arg(i)));
    model.setLines(many);
    view.doItemsLayout();
    voice_live::ChatScroller scroller(&view);
    QScrollBar *bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(0);
    scroller.scrollToBottom();
    EXPECT_EQ(scroller.started(), 1);
    EXPECT_TRUE(scroller.animating());
    EXPECT_LT(bar->value(), bar->maximum());
    advance(100ms);
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), bar->maximum());
    advance(120ms);
    EXPECT_FALSE(scroller.animating());
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(bar->maximum() - 10);
    scroller.scrollToBottom();
    EXPECT_EQ(scroller.started(), 1);
    EXPECT_EQ(bar->value(), bar->maximum() - 10);
}

} // namespace meeting_room_test
