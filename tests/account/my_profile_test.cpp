// The own profile, its two editors, the avatar change and the me page, against the devservice: what the rows
// show, what each change sends, that the pages show only what the reload brings, and the wallet's gates.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>

#include <cstdlib>

#include "app/components/confirm_dialog.h"
#include "app/components/crop_head_image.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/name_badge.h"
#include "app/utils/app_clock.h"
#include "app/utils/locale_tool.h"
#include "app/views/auth/name_auth_view.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/list/chat_message_list.h"
#include "app/views/my/birthday_picker.h"
#include "app/views/my/coin_store_page.h"
#include "app/views/my/edit_nickname_view.h"
#include "app/views/my/edit_sign_view.h"
#include "app/views/my/good_number_manage_page.h"
#include "app/views/my/my.h"
#include "app/views/my/my_info.h"
#include "app/views/my/my_menu.h"
#include "app/views/my/my_qrcode.h"
#include "app/views/my/set/youth_mode_dialog.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/my/sex_sheet.h"
#include "app/views/my/wallet.h"
#include "devservice/avatar_endpoints.h"
#include "devservice/message_endpoints.h"
#include "l10n/s.h"
#include "tests/account/account_test_support.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/support/scoped_env.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace my_profile_test {

// The digits are repeated in literals below, in the expected request body, in "acc70101" and in
// the upload file name's pattern, so a change here has to be made there as well.
const QString kUid = QStringLiteral("70101");
const char kUpdatePath[] = "io-user/api/user/userUpdate";
const char kSignPath[] = "io-user/api/user/userUpdatePersonalSignature";
const char kInfoPath[] = "io-im/api/friends/getFriendsInfo";
const char kAvatarPath[] = "io-user/api/file/userAvatarUploader";
const char kRealNamePath[] = "io-user/api/remote/user/realNameAuthentication";

// The simplified-Chinese catalogue for one test (the program's own language otherwise).
struct SimplifiedChinese {
    // S holds one current catalogue for the whole process, so the load affects every later
    // S::current() call. Keep the guard in a named local. An unnamed temporary would be destroyed
    // at the end of its statement and put the program's own language back at once.
    SimplifiedChinese() { S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); }
    ~SimplifiedChinese() { S::load(LocaleTool::instance().locale()); }
};

// A record that cannot be parsed becomes a default AuthedInfo instead of failing here, so a
// mistake in a test's JSON shows up as empty fields in the checks that follow.
AuthedInfo recordOf(const Json &json)
{
    return AuthedInfo::fromJson(json).value_or(AuthedInfo());
}

TEST(MyProfileRules, WhatTheRowsShowAndTheBirthdaySent)
{
    // A signature of nullopt stands for "show the hint", which is different from any text the user
    // could have written.
    struct Case {
        Json record;
        QString sex;
        QString birthday;
        std::optional<QString> signature;
    };
    // The sex is male for exactly "1": "11", "0", an empty text and a missing key all give the
    // female text. The birthday keeps its date part, so "1990-05-04 00:00:00" shows as
    // "1990-05-04". A signature counts as none when missing, empty or the lower-case text "null",
    // while "Null" is shown as written.
    const Case cases[] = {
        {Json{{"nickname", "a"}}, QStringLiteral("女"), QString(), std::nullopt},
        {Json{{"nickname", "a"}, {"user_sex", ""}, {"whatsUp", "null"}}, QStringLiteral("女"), QString(),
         std::nullopt},
        {Json{{"nickname", "a"}, {"user_sex", "1"}, {"birthday", "1990-05-04 00:00:00"}, {"whatsUp", ""}},
         QStringLiteral("男"), QStringLiteral("1990-05-04"), std::nullopt},
        {Json{{"nickname", "a"}, {"user_sex", "0"}, {"birthday", "2001-02-03"}, {"whatsUp", "hi there"}},
         QStringLiteral("女"), QStringLiteral("2001-02-03"), QStringLiteral("hi there")},
        {Json{{"nickname", "a"}, {"user_sex", "11"}, {"whatsUp", "Null"}}, QStringLiteral("女"), QString(),
         QStringLiteral("Null")},
    };
    // Every row is traced with its own JSON, so a failed expectation names the record that caused
    // it even though all rows share the same three checks.
    for (const Case &c : cases) {
        SCOPED_TRACE(json_util::dump(c.record).toStdString());
        const AuthedInfo user = recordOf(c.record);
        EXPECT_EQ(MyInfo::sexText(user), c.sex);
        EXPECT_EQ(MyInfo::birthdayText(user), c.birthday);
        EXPECT_EQ(MyInfo::signatureText(user), c.signature);
    }
    // Month and day are padded to two digits, so 2001, 2, 3 becomes "2001-02-03". The two dates
    // after it are the first and last day the picker lets the user choose.
    EXPECT_EQ(MyInfo::birthdayValue(QDate(2001, 2, 3)), QStringLiteral("2001-02-03"));
    EXPECT_EQ(MyInfo::birthdayValue(QDate(1970, 1, 1)), QStringLiteral("1970-01-01"));
    EXPECT_EQ(MyInfo::birthdayValue(QDate(2025, 12, 31)), QStringLiteral("2025-12-31"));
}

// Two copies of the user are in play: the one the devservice keeps and the one UserInfoVm holds,
// which the pages read. Tests change one of them and watch whether, and when, the other and the
// open page follow.
class MyProfileTest : public AccountPagesTestBase {
protected:
    // The signed-in user's record as the service holds it: no sex, no signature yet.
    static Json miaRecord()
    {
        // The key user_sex is left out altogether, not set to an empty text, so the parsed
        // optional has no value. The refusal test relies on that when it checks that user_sex
        // still has none.
        Json record = Json::object();
        record["user_uid"] = kUid;
        record["nickname"] = "Mia";
        record["accountNumber"] = "acc70101";
        record["birthday"] = "1990-05-04 00:00:00";
        // This is the four-letter text "null", not a JSON null. The signature row must treat it as
        // nothing written and show the hint.
        record["whatsUp"] = "null";
        return record;
    }

    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        AccountPagesTestBase::SetUp();
        // One record feeds both the service and UserInfoVm. With only the local copy set, the
        // first reload would bring different values and change rows that the test never touched.
        const Json record = miaRecord();
        dev().setUserRecord(kUid, record);
        UserInfoVm::instance().updateUserInfo(recordOf(record));
    }

    // The record the service keeps for the user now.
    Json serviceRecord() { return dev().userRecord(kUid).value_or(Json::object()); }

    // Waits until `count` requests of `path` have been answered and the reload after them has landed.
    bool answered(const char *path, int count)
    {
        return test_wait::until([&] { return requestCount(path) >= count; }, 10000) &&
               test_wait::until([&] { return !dev().holdsPath(QString::fromLatin1(path)); }, 100);
    }

    // Sheets and dialogs lie on the same stack as pages, so a qobject_cast of the result tells
    // which one is showing. The cast gives null while another widget is on top, which makes it
    // usable as a wait condition.
    QWidget *topOfRoot() const { return root()->topWidget(); }

    static QByteArray pngOf(int w, int h, const QColor &color = QColor(30, 120, 200))
    {
        // The picture is one flat colour, so cropping and scaling it cannot change what colour to
        // look for afterwards.
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // QImage::save needs a device that is already open for writing, and the format has to be
        // named because a buffer has no file suffix to derive it from.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Writes a w x h PNG named `name` into `dir`; answers its path, empty when it could not be written.
    static QString writePng(const QTemporaryDir &dir, const QString &name, int w, int h,
                            const QColor &color = QColor(30, 120, 200))
    {
        const QString path = dir.filePath(name);
        // The file is closed, and its buffered bytes written out, when this local goes out of
        // scope at the return, so the caller gets a path whose content is complete.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pngOf(w, h, color)) < 0)
            return {};
        return path;
    }
};

// Covers the sheet's three answers in one run: cancel, man and woman. The request counts carry
// over between them, which is why one update is expected after the cancel and the first choice,
// and two at the end.
TEST_F(MyProfileTest, TheSexSheetSendsTheCurrentRecordAndThePageShowsTheReload)
{
    auto *page = open(new MyInfo);
    EXPECT_EQ(page->rowValue(MyInfo::Row::nick), QStringLiteral("Mia"));
    EXPECT_EQ(page->rowValue(MyInfo::Row::sex), QStringLiteral("女")) << "no user_sex";
    EXPECT_EQ(page->rowValue(MyInfo::Row::birthday), QStringLiteral("1990-05-04"));
    EXPECT_EQ(page->rowValue(MyInfo::Row::account), QStringLiteral("acc70101"));
    EXPECT_TRUE(page->showsSignatureHint()) << "\"null\" is no signature";
    EXPECT_EQ(page->rowValue(MyInfo::Row::signature), QStringLiteral("介绍喜好、个性"));

    // "取消" only closes.
    click(page->row(MyInfo::Row::sex));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SexSheet *>(topOfRoot()); }));
    click(qobject_cast<SexSheet *>(topOfRoot())->cancelButton());
    ASSERT_TRUE(test_wait::until([&] { return topOfRoot() == page; }));

    // "男": the sheet is gone before the service answers.
    dev().holdPath(QString::fromLatin1(kUpdatePath));
    click(page->row(MyInfo::Row::sex));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SexSheet *>(topOfRoot()); }));
    click(qobject_cast<SexSheet *>(topOfRoot())->manButton());
    // Once the request is held, the service has received it but not answered. The checks that
    // follow look at exactly that moment: the sheet is already gone and the row still shows the
    // old value.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 10000));
    EXPECT_EQ(topOfRoot(), page) << "closed at once";
    EXPECT_EQ(page->rowValue(MyInfo::Row::sex), QStringLiteral("女")) << "nothing patched from the request";
    const auto sent = lastRequest(kUpdatePath);
    ASSERT_TRUE(sent && sent->newDataPlain);
    // The plain text is compared, so the order of the keys counts too. The whole record goes along
    // with the one changed field: the birthday is sent as stored, with its time part, and the sex
    // is the text "1", not a number.
    EXPECT_EQ(*sent->newDataPlain, QStringLiteral("{\"uid\":\"70101\",\"nickName\":\"Mia\",\"sex\":\"1\","
                                                  "\"birthday\":\"1990-05-04 00:00:00\",\"accountNumber\":"
                                                  "\"acc70101\"}"));
    EXPECT_EQ(requestCount(kUpdatePath), 1) << "the cancel sent nothing";
    // Counted while the update is still held, so a request for the user's info that is counted on
    // top of this number must have come after the update was let go.
    const int reloads = requestCount(kInfoPath);
    // Lifting the hold comes first so that later updates, such as the one for the woman button
    // below, are answered straight away. Releasing then lets the waiting request finish.
    dev().unholdPath(QString::fromLatin1(kUpdatePath));
    dev().releaseHeld();
    WAIT_TRUE(page->rowValue(MyInfo::Row::sex) == QStringLiteral("男"), 10000);
    EXPECT_GT(requestCount(kInfoPath), reloads) << "shown from the reload";
    EXPECT_EQ(serviceRecord().value("user_sex", ""), "1");

    // "女" sends "0", with the record as the reload left it.
    click(page->row(MyInfo::Row::sex));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SexSheet *>(topOfRoot()); }));
    click(qobject_cast<SexSheet *>(topOfRoot())->womanButton());
    EXPECT_EQ(topOfRoot(), page) << "closed at once";
    WAIT_TRUE(page->rowValue(MyInfo::Row::sex) == QStringLiteral("女"), 10000);
    EXPECT_EQ(requestCount(kUpdatePath), 2);
    const auto second = lastRequest(kUpdatePath);
    ASSERT_TRUE(second && second->newData);
    // The female choice has its own value on the wire. It is not sent as an empty or missing sex,
    // although the page shows the same text for all three.
    EXPECT_EQ(second->newData->value("sex", ""), "0");
    EXPECT_EQ(second->newData->value("nickName", ""), "Mia");
    EXPECT_EQ(serviceRecord().value("user_sex", ""), "0");
}

TEST_F(MyProfileTest, ANewUserReadFromTheServiceSeesTheDefaultsAndRowsLeadWhereTheyShould)
{
    // What the service answers for a user who never filled anything in.
    Json record = miaRecord();
    // An empty text takes another path than the missing key of miaRecord(): here the parsed
    // user_sex has a value, and that value is empty.
    record["user_sex"] = "";
    dev().setUserRecord(kUid, record);
    // The record is fetched through the service and replaces the one SetUp placed in UserInfoVm,
    // so the page is checked against what parsing a real answer yields.
    const BaseResponse loaded = run(UserInfoVm::instance().getUserInfo());
    ASSERT_TRUE(loaded.isSuccess()) << loaded.getMsg().toStdString();
    // An optional without a value never equals a QString, so this passes only when user_sex holds
    // a value and the value is empty. It makes sure the case under test really is the empty text.
    ASSERT_EQ(UserInfoVm::instance().currentUser().user_sex, QString());

    auto *page = open(new MyInfo);
    EXPECT_EQ(page->rowValue(MyInfo::Row::nick), QStringLiteral("Mia"));
    EXPECT_EQ(page->rowValue(MyInfo::Row::sex), QStringLiteral("女")) << "an empty user_sex";
    EXPECT_EQ(page->rowValue(MyInfo::Row::birthday), QStringLiteral("1990-05-04"));
    EXPECT_EQ(page->rowValue(MyInfo::Row::account), QStringLiteral("acc70101"));
    EXPECT_TRUE(page->showsSignatureHint());

    // The account row leads nowhere.
    click(page->row(MyInfo::Row::account));
    // Nothing signals that a page did not open, so pending events get a chance to run before the
    // top of the stack is checked. Without this the check could pass too early.
    test_wait::drain(4);
    EXPECT_EQ(topOfRoot(), page);

    // No signature: the editor opens empty, not with the service's "null".
    click(page->row(MyInfo::Row::signature));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<EditSignView *>(topOfRoot()); }));
    auto *sign = qobject_cast<EditSignView *>(topOfRoot());
    EXPECT_TRUE(sign->field()->toPlainText().isEmpty());
    EXPECT_EQ(sign->field()->placeholderText(), QStringLiteral("介绍喜好、个性"));
    EXPECT_EQ(sign->counter()->text(), QStringLiteral("0/200"));
    root()->pop();
    ASSERT_TRUE(test_wait::until([&] { return topOfRoot() == page; }));

    // The back arrow closes the page.
    QPointer<MyInfo> guard(page);
    // The pointer clears itself when the page is deleted. Either outcome ends the wait, a deleted
    // page or another widget on top, and the page itself is never read after it may have gone.
    click(page->backButton());
    WAIT_TRUE(guard.isNull() || topOfRoot() != page, 5000);
    // The two counts are added, so a request to either path fails the check: opening and leaving
    // the editor must not save anything.
    EXPECT_EQ(requestCount(kUpdatePath) + requestCount(kSignPath), 0);
}

TEST_F(MyProfileTest, TheBirthdayPickerKeepsItsRangeAndSendsPaddedDates)
{
    auto *page = open(new MyInfo);
    // Cancel only closes.
    click(page->row(MyInfo::Row::birthday));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<BirthdayPicker *>(topOfRoot()); }));
    click(qobject_cast<BirthdayPicker *>(topOfRoot())->cancelButton());
    ASSERT_TRUE(test_wait::until([&] { return topOfRoot() == page; }));
    test_wait::drain(2);
    // Checked before the second opening so that the single date sent later cannot hide an update
    // caused by the cancel.
    EXPECT_EQ(requestCount(kUpdatePath), 0);

    click(page->row(MyInfo::Row::birthday));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<BirthdayPicker *>(topOfRoot()); }));
    auto *picker = qobject_cast<BirthdayPicker *>(topOfRoot());
    EXPECT_EQ(picker->title(), QStringLiteral("出生日期"));
    QCalendarWidget *calendar = picker->calendar();
    // The record's birthday is 1990-05-04, yet the calendar opens on its fixed start date.
    EXPECT_EQ(calendar->selectedDate(), QDate(2012, 1, 1)) << "whatever is stored";
    EXPECT_EQ(calendar->minimumDate(), QDate(1970, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2025, 12, 31));
    // The days tried are the one just before the minimum and the one just after the maximum. The
    // checks demand that the selection stays inside the range, not which day it lands on.
    for (const QDate &outside : {QDate(1969, 12, 31), QDate(2026, 1, 1)}) {
        calendar->setSelectedDate(outside);
        EXPECT_GE(calendar->selectedDate(), QDate(1970, 1, 1));
        EXPECT_LE(calendar->selectedDate(), QDate(2025, 12, 31));
    }
    // A one-digit month and a one-digit day are chosen, because only such a date shows whether the
    // sent text is padded: it must read "2001-02-03", not "2001-2-3".
    calendar->setSelectedDate(QDate(2001, 2, 3));
    click(picker->confirmButton());
    test_wait::drain();
    EXPECT_EQ(topOfRoot(), page) << "closed at once";
    // The sheet closes at once but the row changes only when the reload lands, so the closing is
    // checked directly while the value is waited for.
    WAIT_TRUE(page->rowValue(MyInfo::Row::birthday) == QStringLiteral("2001-02-03"), 10000);
    const auto sent = lastRequest(kUpdatePath);
    ASSERT_TRUE(sent && sent->newData);
    EXPECT_EQ(sent->newData->value("birthday", ""), "2001-02-03");
    // The default passed to value() is null as well, so a missing key and an explicit null both
    // satisfy this. What must not appear is a made-up "0" or "1" for a user who never chose a sex.
    EXPECT_EQ(sent->newData->value("sex", Json()), Json(nullptr)) << "no sex stored, none sent";
    EXPECT_EQ(sent->newData->value("accountNumber", ""), "acc70101");
}

TEST_F(MyProfileTest, ARefusedUpdateShowsTheServiceMessageAndChangesNothing)
{
    auto *page = open(new MyInfo);
    // The refusal is set for the update path alone, so the other requests of the page still work
    // and the toast can come only from the update.
    MessageEndpoints::of(dev()).refusePath(QString::fromLatin1(kUpdatePath),
                                           QStringLiteral("资料暂不可修改"));
    click(page->row(MyInfo::Row::sex));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SexSheet *>(topOfRoot()); }));
    // Read just before the choice is made, so that loading done while the page opened is not
    // mistaken for a reload after the refusal.
    const int reloads = requestCount(kInfoPath);
    click(qobject_cast<SexSheet *>(topOfRoot())->manButton());
    WAIT_TRUE(toastText() == QStringLiteral("资料暂不可修改"), 10000);
    test_wait::drain(4);
    EXPECT_EQ(requestCount(kInfoPath), reloads) << "no reload after a refusal";
    EXPECT_EQ(page->rowValue(MyInfo::Row::sex), QStringLiteral("女"));
    // The row alone would not prove this, since it shows the female text for a missing sex too.
    // The record itself must still have no user_sex.
    EXPECT_FALSE(UserInfoVm::instance().currentUser().user_sex.has_value());
}

TEST_F(MyProfileTest, TheNicknameEditorStartsEmptyAndSendsWhatWasTypedOrTheOldName)
{
    auto *page = open(new MyInfo);
    click(page->row(MyInfo::Row::nick));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<EditNicknameView *>(topOfRoot()); }));
    QPointer<EditNicknameView> editor = qobject_cast<EditNicknameView *>(topOfRoot());
    // The old name travels as the page's argument and is not put into the field. The editor keeps
    // it to fall back on when the field is cleared.
    EXPECT_EQ(editor->argument().value_or(QVariant()).toString(), QStringLiteral("Mia"));
    EXPECT_TRUE(editor->field()->text().isEmpty());
    EXPECT_EQ(editor->field()->placeholderText(), QStringLiteral("请输入昵称"));
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("0/10"));
    EXPECT_TRUE(editor->clearButton()->isVisible()) << "the clear icon shows on an empty field too";

    // Saving an untouched editor only asks for input. This differs from the save further down,
    // where something was typed and then cleared and the old name is sent.
    click(editor->saveButton());
    EXPECT_EQ(textToast(editor), QStringLiteral("请输入昵称"));

    // Ten characters go in, the eleventh does not.
    type(editor->field(), QStringLiteral("abcdefghijk"));
    EXPECT_EQ(editor->field()->text(), QStringLiteral("abcdefghij"));
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("10/10"));

    // The clear icon empties the field; saving then sends the old name.
    click(editor->clearButton());
    EXPECT_TRUE(editor->field()->text().isEmpty());
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("10/10")) << "the counter shows what was last typed";
    // What the save sends is kept apart from what the field shows: clearing empties the field but
    // sets the pending name back to the argument, "Mia".
    EXPECT_EQ(editor->pending(), QStringLiteral("Mia"));
    test_wait::drain(2);
    EXPECT_EQ(requestCount(kUpdatePath), 0) << "nothing sent before a valid save";
    click(editor->saveButton());
    // The editor is deleted once the service has accepted the name, so the QPointer turning null
    // marks the end of the save. A plain pointer would be left dangling here.
    WAIT_TRUE(editor.isNull(), 10000);
    const auto sent = lastRequest(kUpdatePath);
    ASSERT_TRUE(sent && sent->newData);
    EXPECT_EQ(sent->newData->value("nickName", ""), "Mia");
    EXPECT_EQ(topOfRoot(), page);
}

TEST_F(MyProfileTest, ANewNicknameIsSentUntrimmedAndARefusalKeepsTheEditor)
{
    auto *page = open(new MyInfo);
    click(page->row(MyInfo::Row::nick));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<EditNicknameView *>(topOfRoot()); }));
    QPointer<EditNicknameView> editor = qobject_cast<EditNicknameView *>(topOfRoot());

    MessageEndpoints::of(dev()).refusePath(QString::fromLatin1(kUpdatePath), QStringLiteral("昵称不可用"));
    // The blanks on both sides are the point of this input: trimming anywhere between the field,
    // the request and the profile row would turn it into "Neo" and fail the checks below.
    type(editor->field(), QStringLiteral(" Neo "));
    click(editor->saveButton());
    WAIT_TRUE(toastText() == QStringLiteral("昵称不可用"), 10000);
    test_wait::drain(4);
    // The typed text has to survive as well. The second save below is clicked without typing again
    // and must still send " Neo ".
    EXPECT_FALSE(editor.isNull()) << "a refusal keeps the page";

    // Lifting the refusal lets the same editor try again, so one test covers both the failed save
    // and the save that follows it.
    MessageEndpoints::of(dev()).allowPath(QString::fromLatin1(kUpdatePath));
    click(editor->saveButton());
    WAIT_TRUE(editor.isNull(), 10000);
    EXPECT_EQ(lastRequest(kUpdatePath)->newData->value("nickName", ""), " Neo ");
    WAIT_TRUE(page->rowValue(MyInfo::Row::nick) == QStringLiteral(" Neo "), 10000);
}

TEST_F(MyProfileTest, BothEditorsAreTitledAndBackingOutSavesNothing)
{
    const SimplifiedChinese zh;
    auto *page = open(new MyInfo);
    // The titles are plain UTF-8 literals and are turned into QString with fromUtf8 when compared.
    // Both editors go through the same steps, and only the row clicked and the title differ.
    const struct {
        MyInfo::Row row;
        const char *title;
    } editors[] = {{MyInfo::Row::nick, "修改昵称"}, {MyInfo::Row::signature, "个性签名"}};
    for (const auto &e : editors) {
        SCOPED_TRACE(e.title);
        click(page->row(e.row));
        // The two editors have different types, so the wait is for any widget other than the
        // profile. The casts further down then tell which of the two it is.
        ASSERT_TRUE(test_wait::until([&] { return topOfRoot() != page; }));
        QPointer<QWidget> editor = topOfRoot();
        auto *bar = editor->findChild<FNavBar *>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->title(), QString::fromUtf8(e.title));
        // The save button is the bar's one action, and its size is asserted before the first entry
        // is read.
        ASSERT_EQ(bar->actions().size(), 1);
        EXPECT_EQ(qobject_cast<QPushButton *>(bar->actions()[0])->text(), S::current()->save());
        // Each editor gets unsaved text before it is left. Without an edit, the check for zero
        // requests at the end would pass even if leaving did save changes.
        if (auto *nick = qobject_cast<EditNicknameView *>(editor))
            type(nick->field(), QStringLiteral("Zed"));
        else
            qobject_cast<EditSignView *>(editor)->field()->setPlainText(QStringLiteral("new words"));
        QWidget *back = bar->impliedLeading();
        ASSERT_NE(back, nullptr) << "a back arrow";
        click(back);
        WAIT_TRUE(editor.isNull() || topOfRoot() == page, 5000);
    }
    test_wait::drain(4);
    EXPECT_EQ(requestCount(kUpdatePath) + requestCount(kSignPath), 0);
    EXPECT_EQ(page->rowValue(MyInfo::Row::nick), QStringLiteral("Mia"));
}

TEST_F(MyProfileTest, TheNicknameLimitCountsCharactersNotCodeUnits)
{
    auto *editor = open(new EditNicknameView(QVariant(QStringLiteral("Mia"))));
    // This emoji lies outside the basic plane and takes two UTF-16 code units, so QString::size()
    // counts it twice. Eleven of them are 22 units, and the ten that fit are the first 20.
    const QString face = QStringLiteral("\U0001F600");
    QString eleven;
    for (int i = 0; i < 11; ++i)
        eleven += face;
    type(editor->field(), eleven);
    EXPECT_EQ(editor->field()->text(), eleven.left(20)) << "ten faces, each two code units";
    EXPECT_EQ(editor->pending(), eleven.left(20));
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("10/10")) << "ten faces are ten characters";
    // Joined and modified emoji, flags and accented letters are one character each, as the limit counts.
    editor->field()->clear();
    // Five characters by the limit's count: a family joined from three people, a thumb with a skin
    // tone, a flag made of two letters, an e with a combining accent, and a plain a. Counting code
    // points would give far more.
    type(editor->field(), QStringLiteral("👨‍👩‍👧👍🏽🇨🇳e\u0301a"));
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("5/10"));
    editor->field()->clear();
    // Eleven Chinese characters of one code unit each. The last one is dropped, so the limit of
    // ten is the same for one-unit and two-unit characters.
    type(editor->field(), QStringLiteral("小林同学的名字有十一个"));
    EXPECT_EQ(editor->field()->text(), QStringLiteral("小林同学的名字有十一"));
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("10/10"));
}

TEST_F(MyProfileTest, TheSignatureEditorIsPrefilledLimitedAndCannotBeEmptied)
{
    // Only UserInfoVm's copy is changed, and before the page opens. The service still holds
    // "null", so the new text must come from the local record and not from a request.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.whatsUp = QStringLiteral("old words"); },
                                            true);
    auto *page = open(new MyInfo);
    EXPECT_EQ(page->rowValue(MyInfo::Row::signature), QStringLiteral("old words"));
    click(page->row(MyInfo::Row::signature));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<EditSignView *>(topOfRoot()); }));
    QPointer<EditSignView> editor = qobject_cast<EditSignView *>(topOfRoot());
    EXPECT_EQ(editor->field()->toPlainText(), QStringLiteral("old words"));
    // "old words" has nine characters with the blank, which shows that the counter starts from the
    // prefilled text and not from zero.
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("9/200"));

    editor->field()->setPlainText(QString(201, QLatin1Char('w')));
    EXPECT_EQ(editor->field()->toPlainText().size(), 200) << "the 201st character is not taken";
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("200/200"));

    // Clearing leads to the prompt and no request. The signature editor has no fall-back to the
    // old text, unlike the nickname editor.
    editor->field()->clear();
    click(editor->saveButton());
    EXPECT_EQ(textToast(editor), QStringLiteral("请输入介绍"));
    test_wait::drain(2);
    EXPECT_EQ(requestCount(kSignPath), 0);

    // Exactly 200 characters, the most the editor takes. Each needs three bytes in UTF-8, so the
    // text is 600 bytes on the wire, and it must arrive uncut because the limit counts characters.
    const QString full = QString(200, QChar(0x4E00));
    editor->field()->setPlainText(full);
    click(editor->saveButton());
    WAIT_TRUE(editor.isNull(), 10000);
    EXPECT_EQ(lastRequest(kSignPath)->newData->value("whats_up", ""), full.toStdString());
    WAIT_TRUE(page->rowValue(MyInfo::Row::signature) == full, 10000);
    EXPECT_FALSE(page->showsSignatureHint());
}

TEST_F(MyProfileTest, AnAvatarThatIsNotChosenOrNotCroppedChangesNothing)
{
    PickerHost host;
    auto *page = open(new MyInfo);
    // Cancelled picker.
    run(page->showUpdateHead());
    // No answer has been set on the picker, which stands for a cancelled dialog. The recorded
    // request proves that the dialog was really asked for and the change did not end earlier.
    EXPECT_EQ(host.picker->requests.size(), 1);
    EXPECT_EQ(topOfRoot(), page);

    // Backing out of the crop page.
    QTemporaryDir dir;
    const QString picture = writePng(dir, QStringLiteral("me.png"), 120, 90);
    ASSERT_FALSE(picture.isEmpty());
    host.picker->answer = {picture};
    // The button is clicked here instead of running showUpdateHead() to its end, because the
    // change now pauses on the crop page and goes on only when that page is answered.
    click(page->avatarButton());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<CropHeadImage *>(topOfRoot()); }, 10000));
    root()->pop();
    test_wait::drain(4);
    // Backing out is a choice and not an error: nothing is uploaded, no message appears, and
    // without a stamp the avatar address stays as it was.
    EXPECT_EQ(requestCount(kAvatarPath), 0);
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    EXPECT_FALSE(UserInfoVm::instance().avatarStamp().has_value());
}

TEST_F(MyProfileTest, ACroppedAvatarIsUploadedStoredAndShownEverywhere)
{
    // Avatars are looked up on the stand-in service.
    ScopedEnv cdn("TELVI_IMAGE_CDN_HOST", dev().baseUrl().toUtf8());
    PickerHost host;
    auto *page = open(new MyInfo);
    // Built before the avatar changes and never rebuilt, so its tile can only show the new picture
    // by following the change itself.
    MyMenu menu(std::nullopt, {});
    // The uploaded picture and the pixel search share this colour. The search allows each channel
    // to be off by up to 13, since JPEG encoding and scaling shift the values a little.
    const QColor orange(0xF4, 0xA2, 0x61);
    // Pixels of the conversation painted in the picture's colour.
    auto orangePixels = [&](QWidget &w) {
        const QImage shot = w.grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += std::abs(c.red() - orange.red()) < 14 && std::abs(c.green() - orange.green()) < 14 &&
                         std::abs(c.blue() - orange.blue()) < 14;
            }
        }
        return count;
    };
    // A conversation with a message of one's own, shown and then covered (as when the me tab is chosen).
    const QString peer = QStringLiteral("70102");
    // ChatVM is shared by the whole process, so messages left over for this peer are removed
    // before the test adds its own. The same call at the end leaves nothing behind for later
    // tests.
    ChatVM::instance().clearMessageList(peer, 0, false);
    ChatVM::instance().setTargetId(peer, 0);
    ChatRecord own;
    own.fingerPrintOfProtocal = QStringLiteral("own-1");
    own.date = 1'700'000'000'000LL;
    own.id = 1;
    // The sender is the signed-in user, which makes the list draw the own avatar beside the
    // message. A message from the peer would not look up the picture that is about to change.
    own.senderId = kUid;
    own.senderDisplayName = QStringLiteral("Mia");
    own.msgType = 0;
    own.chatType = 0;
    own.text = QStringLiteral("你好");
    ChatVM::instance().addMessage(own, peer, 0);
    ChatMessageList chat(peer, 0);
    chat.resize(400, 300);
    chat.show();
    const QString avatarPath = QStringLiteral("avatar/") + kUid;
    ASSERT_TRUE(test_wait::until([&] { return !dev().requestsFor(avatarPath).isEmpty(); }, 10000))
        << "the own message shows the own avatar";
    test_wait::drain(4);
    // The baseline: before the change no pixel may match, so the orange found at the end can come
    // only from the uploaded picture.
    EXPECT_EQ(orangePixels(chat), 0);
    // The list is hidden during the change, so it has to notice the new avatar when it is shown
    // again and not while it is visible.
    chat.hide();
    QTemporaryDir dir;
    const QString picture = writePng(dir, QStringLiteral("me.png"), 120, 90, orange);
    ASSERT_FALSE(picture.isEmpty());
    host.picker->answer = {picture};
    auto *avatar = qobject_cast<HttpHeaderNetWorkImage *>(page->avatarView());
    ASSERT_NE(avatar, nullptr);
    EXPECT_FALSE(avatar->avatarAddress().contains(QLatin1String("&t="))) << "no stamp before a change";

    // The stamp is taken from the app clock in milliseconds. Fixing the clock lets the test
    // compare it exactly, here with 10:00 UTC on 1 March 2026, which is 1772359200000.
    const QDateTime moment(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    app_clock::fix(moment);
    click(page->avatarButton());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<CropHeadImage *>(topOfRoot()); }, 10000));
    click(qobject_cast<CropHeadImage *>(topOfRoot())->completeButton());
    ASSERT_TRUE(test_wait::until([&] { return UserInfoVm::instance().avatarStamp().has_value(); }, 10000));
    // The system clock is put back as soon as the stamp exists. It must not happen earlier, or the
    // stamp could be taken from the running clock and miss the fixed moment.
    app_clock::useSystemClock();
    EXPECT_EQ(*UserInfoVm::instance().avatarStamp(), moment.toMSecsSinceEpoch());
    EXPECT_EQ(topOfRoot(), page);

    const QList<AvatarEndpoints::Upload> uploads = AvatarEndpoints::of(dev()).uploads();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].uid, kUid);
    // The name is the uid, an underscore, a 36-character UUID and ".jpg". The UUID is captured so
    // that its version can be checked separately: it has to be a time-based one.
    const QRegularExpression name(QStringLiteral("^70101_([0-9a-f-]{36})\\.jpg$"));
    const QRegularExpressionMatch match = name.match(uploads[0].fileName);
    ASSERT_TRUE(match.hasMatch()) << uploads[0].fileName.toStdString();
    EXPECT_EQ(QUuid::fromString(match.captured(1)).version(), QUuid::Time);
    QImage cropped;
    // The picked file was a PNG. Loading the upload explicitly as JPEG shows that the crop was
    // encoded anew and not merely given another suffix.
    ASSERT_TRUE(cropped.loadFromData(uploads[0].content, "JPEG")) << "a JPEG";
    // The file part carries the temporary file's own name: epoch milliseconds and ".jpg".
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{13}\\.jpg$")).match(uploads[0].partFileName).hasMatch())
        << uploads[0].partFileName.toStdString();

    // The service hands the new picture out where every avatar of the user is looked up.
    QNetworkAccessManager manager;
    // Declared after the manager, so it is destroyed first. The manager owns its replies as child
    // objects, and in the opposite order the reply would be deleted twice.
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(dev().baseUrl() + QStringLiteral("/avatar/") + kUid))));
    ASSERT_TRUE(test_wait::until([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->readAll(), uploads[0].content);

    // The page, and any other view of the own avatar, asks for it anew.
    auto *shown = qobject_cast<HttpHeaderNetWorkImage *>(page->avatarView());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->avatarAddress().contains(QLatin1String("&t=") +
                                                QString::number(*UserInfoVm::instance().avatarStamp())));
    // A view created only after the change builds the same address, so the stamp is shared through
    // UserInfoVm and not kept by the view that was told of the change.
    HttpHeaderNetWorkImage other(kUid, 40, 40);
    EXPECT_EQ(other.avatarAddress(), shown->avatarAddress());
    EXPECT_TRUE(SnackBar::currentText().isEmpty());

    // Without reopening anything: the profile and the menu tile load the new picture, and the conversation
    // asks for it as soon as it shows again.
    auto *tile = menu.findChild<HttpHeaderNetWorkImage *>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->avatarAddress(), shown->avatarAddress());
    WAIT_TRUE(!shown->avatarView()->image().isNull() && !tile->avatarView()->image().isNull(), 10000);
    chat.show();
    // More than 400 matching pixels is more than a square of 20 by 20, too large an area for stray
    // pixels at the edges of text or bubbles. The wait covers the time the picture needs to load.
    WAIT_TRUE(orangePixels(chat) > 400, 10000);
    ChatVM::instance().clearMessageList(peer, 0, false);
}

TEST_F(MyProfileTest, AnUnreadablePictureOrAnUnwritableTemporaryFolderShowsTheSnackBar)
{
    PickerHost host;
    auto *page = open(new MyInfo);
    QTemporaryDir dir;

    // A file with nothing in it is no picture.
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    QFile emptyFile(empty);
    ASSERT_TRUE(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.close();
    host.picker->answer = {empty};
    // Running the change to its end works here because it stops before the crop page opens, so
    // there is nothing left for the test to click.
    run(page->showUpdateHead());
    EXPECT_EQ(SnackBar::currentText(), S::current()->my_avatar_unavailable());
    EXPECT_EQ(topOfRoot(), page) << "no crop page";

    // The cropped picture cannot be written.
    const QString picture = writePng(dir, QStringLiteral("me.png"), 60, 60);
    ASSERT_FALSE(picture.isEmpty());
    host.picker->answer = {picture};
    // Shown for 4 s.
    ui_clock::advance(std::chrono::milliseconds(3999));
    // One millisecond short of the end the bar must still be there. The next step completes the
    // 4000 ms. It also has to be gone before the second failure, as both show the same text and an
    // old bar would satisfy the later wait.
    EXPECT_EQ(SnackBar::currentText(), S::current()->my_avatar_unavailable());
    ui_clock::advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    // Set only now, because the picture had to be written first. The folder does not exist, so the
    // temporary file for the crop cannot be created there, while the picked picture in `dir` stays
    // readable.
    ScopedEnv tmp("TMPDIR", dir.filePath(QStringLiteral("missing/folder")).toUtf8());
    click(page->avatarButton());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<CropHeadImage *>(topOfRoot()); }, 10000));
    click(qobject_cast<CropHeadImage *>(topOfRoot())->completeButton());
    WAIT_TRUE(SnackBar::currentText() == S::current()->my_avatar_unavailable(), 10000);
    // The temporary file is written before anything is sent, so a failure there leaves the service
    // untouched.
    EXPECT_EQ(requestCount(kAvatarPath), 0);
    EXPECT_FALSE(UserInfoVm::instance().avatarStamp().has_value());
}

TEST_F(MyProfileTest, AFailingFileDialogOrAPickedFileThatIsGoneShowsTheSnackBar)
{
    PickerHost host;
    auto *page = open(new MyInfo);
    host.picker->fails = true;
    run(page->showUpdateHead());
    // Asserted and not just expected, because the next lines read the first entry of this list.
    ASSERT_EQ(host.picker->requests.size(), 1);
    EXPECT_FALSE(host.picker->requests[0].allowMultiple);
    ASSERT_EQ(host.picker->requests[0].nameFilters.size(), 1);
    EXPECT_TRUE(host.picker->requests[0].nameFilters[0].contains(QLatin1String("*.jpg"))) << "images only";
    EXPECT_EQ(SnackBar::currentText(), S::current()->my_avatar_unavailable());
    // The whole display time passes at once, so the bar checked after the second failure is a new
    // one and not what remains of the first.
    ui_clock::advance(std::chrono::seconds(4));
    ASSERT_TRUE(SnackBar::currentText().isEmpty());

    // The dialog names a file that is gone when it is read.
    host.picker->fails = false;
    QTemporaryDir dir;
    const QString picture = writePng(dir, QStringLiteral("gone.png"), 60, 60);
    ASSERT_FALSE(picture.isEmpty());
    host.picker->answer = {picture};
    // The picker already names this path as its answer. Removing the file afterwards reproduces
    // one that vanishes between the choice and the reading.
    ASSERT_TRUE(QFile::remove(picture));
    run(page->showUpdateHead());
    EXPECT_EQ(SnackBar::currentText(), S::current()->my_avatar_unavailable());
    EXPECT_EQ(topOfRoot(), page) << "no crop page";
    EXPECT_EQ(requestCount(kAvatarPath), 0);
}

TEST_F(MyProfileTest, AnAvatarChangeStopsQuietlyWhenThePageIsLeft)
{
    PickerHost host;
    // Held through a QPointer because the test removes the page itself and has to see when it is
    // really deleted. The same variable is used again for the second page.
    QPointer<MyInfo> page = open(new MyInfo);
    QTemporaryDir dir;
    const QString picture = writePng(dir, QStringLiteral("me.png"), 90, 90);
    ASSERT_FALSE(picture.isEmpty());
    host.picker->answer = {picture};
    click(page->avatarButton());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<CropHeadImage *>(topOfRoot()); }, 10000));
    auto *crop = qobject_cast<CropHeadImage *>(topOfRoot());
    // The profile goes away beneath the crop page.
    ASSERT_TRUE(root()->removeRoute(page));
    // The crop page is completed only once the profile has been deleted, not merely taken off the
    // stack, so the rest of the change runs with its page gone.
    ASSERT_TRUE(test_wait::until([&] { return page.isNull(); }, 5000));
    click(crop->completeButton());
    test_wait::drain(10);
    EXPECT_EQ(requestCount(kAvatarPath), 0);
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    EXPECT_FALSE(UserInfoVm::instance().avatarStamp().has_value());

    // An upload under way finishes although the page is left before the service answers.
    page = open(new MyInfo);
    dev().holdPath(QString::fromLatin1(kAvatarPath));
    click(page->avatarButton());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<CropHeadImage *>(topOfRoot()); }, 10000));
    click(qobject_cast<CropHeadImage *>(topOfRoot())->completeButton());
    // A held upload means the request has been sent but not answered. The page is removed in that
    // state, past the point where leaving still stops the change.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 10000));
    ASSERT_TRUE(root()->removeRoute(page));
    ASSERT_TRUE(test_wait::until([&] { return page.isNull(); }, 5000));
    dev().unholdPath(QString::fromLatin1(kAvatarPath));
    dev().releaseHeld();
    // The stamp is set although no profile page exists any more, so finishing an upload must not
    // depend on the page that started it.
    WAIT_TRUE(UserInfoVm::instance().avatarStamp().has_value(), 10000);
    // One upload in total, although the crop was completed twice: the first completion, made after
    // its page had gone, sent nothing.
    ASSERT_EQ(AvatarEndpoints::of(dev()).uploads().size(), 1);
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
}

TEST_F(MyProfileTest, ARefusedAvatarUploadChangesNothing)
{
    PickerHost host;
    auto *page = open(new MyInfo);
    QTemporaryDir dir;
    const QString picture = writePng(dir, QStringLiteral("me.png"), 80, 80);
    ASSERT_FALSE(picture.isEmpty());
    host.picker->answer = {picture};
    MessageEndpoints::of(dev()).refusePath(QString::fromLatin1(kAvatarPath),
                                           QStringLiteral("头像审核未通过"));
    click(page->avatarButton());
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<CropHeadImage *>(topOfRoot()); }, 10000));
    click(qobject_cast<CropHeadImage *>(topOfRoot())->completeButton());
    // The service's own message comes as a toast. The snack bar of the earlier tests is for
    // failures on this side, such as a picture that cannot be read or written.
    WAIT_TRUE(toastText() == QStringLiteral("头像审核未通过"), 10000);
    // The refused request is still counted as received, while the list of stored uploads stays
    // empty. Together they show that the service was asked and kept nothing.
    EXPECT_EQ(requestCount(kAvatarPath), 1);
    EXPECT_FALSE(UserInfoVm::instance().avatarStamp().has_value());
    EXPECT_TRUE(AvatarEndpoints::of(dev()).uploads().isEmpty());
    EXPECT_FALSE(AvatarEndpoints::of(dev()).avatarOf(kUid).has_value());
}

class MyPageTest : public MyProfileTest {
protected:
    void TearDown() override
    {
        // Youth mode lives in a singleton and would otherwise stay on for the next test, where it
        // would gate rows. Expecting and not asserting here lets the base class's TearDown run
        // even when switching off fails.
        if (YouthModeService::instance().enabled())
            EXPECT_TRUE(run(YouthModeService::instance().disable(kYouthPin)));
        MyProfileTest::TearDown();
    }

    void youthModeOn()
    {
        // The service is initialised before it is enabled. The assertion at the end returns from
        // this helper only, so a test goes on after it but is still marked as failed.
        run(YouthModeService::instance().initialize());
        run(YouthModeService::instance().enable(kYouthPin));
        ASSERT_TRUE(YouthModeService::instance().enabled());
    }

    static inline const QString kYouthPin = QStringLiteral("2468");

    // Gives null when another page is on top or none at all, so a wait can ask for a type without
    // knowing what shows in the meantime.
    template <class Page> Page *topAs() const { return qobject_cast<Page *>(topOfRoot()); }
};

TEST_F(MyPageTest, TheCardFollowsTheRecordAndOpensTheProfile)
{
    // The card opens the profile by its route name, so the root needs a factory that knows it. Any
    // other name gives null, which keeps a wrong name from opening the page by accident.
    root()->setRouteFactory([](const QString &name, const std::optional<QVariant> &) -> QWidget * {
        return name == QLatin1String("/myInfo") ? new MyInfo : nullptr;
    });
    auto *page = open(new My);
    MyMenu menu(std::nullopt, {});
    auto *menuNickname = menu.findChild<QLabel *>(QStringLiteral("my-menu-nickname"));
    ASSERT_NE(menuNickname, nullptr);
    EXPECT_EQ(page->cardNickname(), QStringLiteral("Mia"));
    EXPECT_EQ(page->cardAccount(), QStringLiteral("账号:acc70101"));
    // The record has no VIP level, and the card shows "0" for it instead of an empty text.
    EXPECT_EQ(page->cardVipLevel(), QStringLiteral("0"));

    UserInfoVm::instance().patchCurrentUser(
        [](AuthedInfo &u) {
            u.nickname = QStringLiteral("Mira");
            u.userVip = QStringLiteral("2");
        },
        true);
    // Checked without waiting: the card and the menu must have followed by the time
    // patchCurrentUser() returns.
    EXPECT_EQ(page->cardNickname(), QStringLiteral("Mira"));
    EXPECT_EQ(page->cardVipLevel(), QStringLiteral("2"));
    EXPECT_EQ(menuNickname->text(), QStringLiteral("Mira"));

    // A new avatar: the card and the menu tile ask for it anew, in place.
    QTemporaryDir dir;
    QFile picture(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(pngOf(40, 40));
    // Closed before the upload, since the bytes may otherwise still sit in the file's buffer when
    // the path is read.
    picture.close();
    // Calls the upload directly, without the picker and the crop page, because only the effect of
    // a new stamp on the open card and menu matters here.
    run(UserInfoVm::instance().updateUserAvatar(picture.fileName(), {}));
    ASSERT_TRUE(UserInfoVm::instance().avatarStamp().has_value());
    // The stamp is the last part of the address, so both views can be checked by their ending
    // whatever comes before it.
    const QString stamp = QLatin1String("&t=") + QString::number(*UserInfoVm::instance().avatarStamp());
    auto *cardAvatar = qobject_cast<HttpHeaderNetWorkImage *>(page->cardAvatar());
    auto *menuAvatar = menu.findChild<HttpHeaderNetWorkImage *>();
    ASSERT_TRUE(cardAvatar && menuAvatar);
    EXPECT_TRUE(cardAvatar->avatarAddress().endsWith(stamp));
    EXPECT_TRUE(menuAvatar->avatarAddress().endsWith(stamp));

    click(page->userCard());
    WAIT_TRUE(topAs<MyInfo>() != nullptr, 5000);
}

TEST_F(MyPageTest, AVipNicknameIsDrawnRedOnTheProfileAndTheCard)
{
    // Pixels of `w` that are clearly red.
    auto redPixels = [](QWidget *w) {
        const QImage shot = w->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Strong red with little green and blue. Grey and black text has nearly equal
                // channels and is not counted, and neither are the paler edge pixels of smoothed
                // letters.
                count += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        }
        return count;
    };
    // The profile ends up beneath the card page. That does not disturb the count, since grab()
    // renders the widget itself and not what the screen shows.
    auto *profile = open(new MyInfo);
    auto *card = open(new My);
    auto *profileName = profile->row(MyInfo::Row::nick)->findChild<NameBadge *>()->nameLabel();
    auto *cardName = card->userCard()->findChild<NameBadge *>()->nameLabel();
    EXPECT_EQ(redPixels(profileName), 0);
    EXPECT_EQ(redPixels(cardName), 0);
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.userVip = QStringLiteral("2"); }, true);
    // Both labels are looked up again, so the check also holds when the change replaces the
    // badges. The pointers from before could then refer to deleted labels.
    profileName = profile->row(MyInfo::Row::nick)->findChild<NameBadge *>()->nameLabel();
    cardName = card->userCard()->findChild<NameBadge *>()->nameLabel();
    EXPECT_GT(redPixels(profileName), 20);
    EXPECT_GT(redPixels(cardName), 20);
}

TEST_F(MyPageTest, PlainRowsOpenTheirPages)
{
    auto *page = open(new My);
    click(page->item(My::Item::qrCode));
    WAIT_TRUE(topAs<MyQrcode>() != nullptr, 5000);
    root()->pop();
    ASSERT_TRUE(test_wait::until([&] { return topOfRoot() == page; }));
    click(page->item(My::Item::customerService));
    WAIT_TRUE(topAs<Chat>() != nullptr, 5000);
}

TEST_F(MyPageTest, EveryRowOpensItsPageInItsGroup)
{
    const SimplifiedChinese zh;
    // Youth mode off: the gated rows go through.
    run(YouthModeService::instance().initialize());
    // Whether the gated rows open at all depends on this, so the test stops here instead of
    // failing later on each of them.
    ASSERT_FALSE(YouthModeService::instance().enabled());
    auto *page = open(new My);
    // Pages are told apart by class name, which lets one table cover unrelated types. The wallet
    // row is missing because it first asks for the real-name flag, which the tests further down
    // cover.
    const struct {
        My::Item item;
        const char *title;
        const char *opens;
    } rows[] = {
        {My::Item::coins, "我的金币", "CoinStorePage"},
        {My::Item::goodNumber, "靓号管理", "GoodNumberManagePage"},
        {My::Item::realName, "实名认证", "NameAuthView"},
        {My::Item::qrCode, "我的二维码", "MyQrcode"},
        {My::Item::collect, "我的收藏", "MyCollect"},
        {My::Item::settings, "系统设置", "Setting"},
        {My::Item::customerService, "Telvi客服", "Chat"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.opens);
        EXPECT_EQ(page->item(row.item)->text(), QString::fromUtf8(row.title));
        click(page->item(row.item));
        ASSERT_TRUE(test_wait::until(
            [&] { return topOfRoot() && qstrcmp(topOfRoot()->metaObject()->className(), row.opens) == 0; },
            10000));
        // The customer-service row opens an ordinary Chat, so the type alone proves little. The
        // conversation's type, id and name show that it is the right one.
        if (auto *chat = qobject_cast<Chat *>(topOfRoot())) {
            EXPECT_EQ(chat->conversation().chatType, 3);
            EXPECT_EQ(chat->conversation().id, QStringLiteral("10001"));
            EXPECT_EQ(chat->conversation().nickName, S::current()->my_customer_service());
            EXPECT_FALSE(chat->conversation().deleted);
        }
        root()->pop();
        ASSERT_TRUE(test_wait::until([&] { return topOfRoot() == page; }, 5000));
    }
    EXPECT_EQ(requestCount(kRealNamePath), 0) << "only the wallet asks for the real-name flag";

    // Three blocks, in this order: wallet, coins, good numbers | real name, QR code, favourites | customer
    // service, settings.
    const My::Item order[] = {My::Item::wallet,          My::Item::coins,   My::Item::goodNumber,
                              My::Item::realName,        My::Item::qrCode,  My::Item::collect,
                              My::Item::customerService, My::Item::settings};
    // Rows in different blocks have different parents, so their own y values cannot be compared.
    // Mapped to the page, they must grow strictly from the card downwards.
    int lastY = page->userCard()->mapTo(page, QPoint()).y();
    for (My::Item item : order) {
        const int y = page->item(item)->mapTo(page, QPoint()).y();
        EXPECT_GT(y, lastY);
        lastY = y;
    }
    // A shared parent widget means the same block, a different one a new block. Checking the
    // neighbours at each border is enough to pin down where one block ends and the next begins.
    EXPECT_EQ(page->item(My::Item::wallet)->parentWidget(), page->item(My::Item::goodNumber)->parentWidget());
    EXPECT_NE(page->item(My::Item::goodNumber)->parentWidget(),
              page->item(My::Item::realName)->parentWidget());
    EXPECT_EQ(page->item(My::Item::realName)->parentWidget(), page->item(My::Item::collect)->parentWidget());
    EXPECT_NE(page->item(My::Item::collect)->parentWidget(),
              page->item(My::Item::customerService)->parentWidget());
    EXPECT_EQ(page->item(My::Item::customerService)->parentWidget(),
              page->item(My::Item::settings)->parentWidget());

    // Catalogued titles follow the language, the fixed ones stay.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    // The page renews its titles on a LanguageChange event, which is sent by hand here.
    // sendEvent() delivers it before it returns, so the new texts can be read at once.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(page, &change);
    EXPECT_EQ(page->item(My::Item::settings)->text(), QStringLiteral("系統設置"));
    EXPECT_EQ(page->item(My::Item::wallet)->text(), QStringLiteral("我的錢包"));
    EXPECT_EQ(page->item(My::Item::coins)->text(), S::current()->coin_my_coins());
    EXPECT_EQ(page->item(My::Item::customerService)->text(), S::current()->my_customer_service());
}

TEST_F(MyPageTest, AVerifiedUserReachesTheWalletWithoutADialog)
{
    // The flag is set before the row is clicked, because the wallet row asks the service at that
    // moment.
    dev().setRealNameFlag(kUid, Json(true));
    auto *page = open(new My);
    click(page->item(My::Item::wallet));
    WAIT_TRUE(topAs<Wallet>() != nullptr, 10000);
}

TEST_F(MyPageTest, AnUnverifiedUserIsAskedAndComesBackToTheWalletOnlyWhenVerified)
{
    auto *page = open(new My);
    // The top is looked up anew on each call, since every click on the wallet row brings another
    // dialog and the earlier ones are gone.
    auto dialogOnTop = [&] { return topAs<ConfirmDialog>(); };

    // "取消": nothing.
    click(page->item(My::Item::wallet));
    ASSERT_TRUE(test_wait::until([&] { return dialogOnTop() != nullptr; }, 10000));
    EXPECT_EQ(dialogOnTop()->titleLabel()->text(), S::current()->wallet_real_name_title());
    EXPECT_EQ(dialogOnTop()->messageLabel()->text(), S::current()->wallet_real_name_needed());
    EXPECT_EQ(dialogOnTop()->confirmButton()->text(), S::current()->wallet_real_name_go());
    click(dialogOnTop()->cancelButton());
    ASSERT_TRUE(test_wait::until([&] { return topOfRoot() == page; }));
    test_wait::drain(4);
    EXPECT_EQ(topOfRoot(), page);

    // Dismissed without a button: nothing either.
    click(page->item(My::Item::wallet));
    ASSERT_TRUE(test_wait::until([&] { return dialogOnTop() != nullptr; }, 10000));
    // Removing the dialog from the stack gives it no result. That must count as a cancel and not
    // as consent.
    root()->pop();
    ASSERT_TRUE(test_wait::until([&] { return topOfRoot() == page; }));
    test_wait::drain(4);
    EXPECT_EQ(topOfRoot(), page);

    // "去实名", back unverified: nothing more.
    click(page->item(My::Item::wallet));
    ASSERT_TRUE(test_wait::until([&] { return dialogOnTop() != nullptr; }, 10000));
    click(dialogOnTop()->confirmButton());
    WAIT_TRUE(topAs<NameAuthView>() != nullptr, 5000);
    // Counted while the real-name page is open, so the query made by the click on the wallet row
    // is already included. A higher count later means that the return itself asked again.
    int checks = requestCount(kRealNamePath);
    root()->pop();
    // Waiting for the second query first matters: before it, the page is on top anyway and the
    // check below would prove nothing about an unverified answer.
    ASSERT_TRUE(test_wait::until([&] { return requestCount(kRealNamePath) > checks; }, 10000));
    test_wait::drain(4);
    EXPECT_EQ(topOfRoot(), page);

    // "去实名", verified meanwhile: the wallet.
    click(page->item(My::Item::wallet));
    ASSERT_TRUE(test_wait::until([&] { return dialogOnTop() != nullptr; }, 10000));
    click(dialogOnTop()->confirmButton());
    WAIT_TRUE(topAs<NameAuthView>() != nullptr, 5000);
    // Set before the page is left, because the return triggers the query that reads it. The wallet
    // then opens without another click.
    dev().setRealNameFlag(kUid, Json(true));
    root()->pop();
    WAIT_TRUE(topAs<Wallet>() != nullptr, 10000);
}

TEST_F(MyPageTest, ARefusedRealNameQueryLeadsToTheDialog)
{
    // A failed query is handled like an unverified user: the wallet stays closed and the dialog
    // offers the way to verification.
    MessageEndpoints::of(dev()).refusePath(QString::fromLatin1(kRealNamePath));
    auto *page = open(new My);
    click(page->item(My::Item::wallet));
    WAIT_TRUE(topAs<ConfirmDialog>() != nullptr, 10000);
}

TEST_F(MyPageTest, YouthModeGatesOnlyWalletCoinsAndGoodNumbers)
{
    youthModeOn();
    auto *page = open(new My);
    // Each gated row is paired with the feature name its dialog has to mention, so a row that
    // opens the dialog of another feature fails too.
    const std::pair<My::Item, QString> gated[] = {
        {My::Item::wallet, S::current()->youth_feature_wallet()},
        {My::Item::coins, S::current()->youth_feature_coins()},
        {My::Item::goodNumber, S::current()->youth_feature_good_number()}};
    for (const auto &[item, feature] : gated) {
        SCOPED_TRACE(feature.toStdString());
        click(page->item(item));
        ASSERT_TRUE(test_wait::until([&] { return topAs<YouthModeDialog>() != nullptr; }, 10000));
        const auto *text =
            topAs<YouthModeDialog>()->findChild<QLabel *>(QStringLiteral("youthModeDialogText"));
        // Asserted before it is used, so a renamed label ends the test cleanly instead of reading
        // through a null pointer.
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().contains(feature));
        topAs<YouthModeDialog>()->actions().at(0)->click();
        ASSERT_TRUE(test_wait::until([&] { return topOfRoot() == page; }, 5000));
        // Closing the dialog must not let the blocked page through afterwards, so pending events
        // get to run before the top is checked once more.
        test_wait::drain(4);
        EXPECT_EQ(topOfRoot(), page) << "nothing opens behind the gate";
    }
    // The youth gate comes before the real-name check: the wallet row was stopped without the
    // service being asked for the flag.
    EXPECT_EQ(requestCount(kRealNamePath), 0);
    // The real-name row stands for those that are not gated and opens its page directly while
    // youth mode is still on.
    click(page->item(My::Item::realName));
    WAIT_TRUE(topAs<NameAuthView>() != nullptr, 5000);
}

} // namespace my_profile_test
