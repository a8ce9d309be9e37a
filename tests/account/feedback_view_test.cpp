// The feedback form against the devservice, tried as a new user would: signed in through the login request,
// pictures chosen through the file dialog (a fake one) and uploaded to the service's batch upload.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "app/api/api_my_info.h"
#include "app/generated/toolkit_locale.h"
#include "app/http/api_call.h"
#include "app/styles/emoji_text.h"
#include "app/utils/permission_apply_utils.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/my/set/feedback_view.h"
#include "devservice/control_endpoints.h"
#include "devservice/feedback_endpoints.h"
#include "engine/services/permission_service.h"
#include "l10n/s.h"
#include "tests/account/account_test_support.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/support/api_row_check.h"

namespace feedback_view_test {

const QString kUid = QStringLiteral("61001");
const QString kPhone = QStringLiteral("13961000001");
const QString kPassword = QStringLiteral("Feedback-1");
// A submission uploads the pictures here and only then posts the record to the path below, so the
// two counts show how far an attempt got.
const char kUploadPath[] = "io-user/api/common/file/uploadBatch";
const char kFeedbackPath[] = "io-user/api/feedback/addFeedback";

// Storage access as the test sets it (granted unless told otherwise).
class FeedbackStorage : public PermissionService {
public:
    // The status is read when the coroutine runs and is the same for every Kind, so a test can
    // change the answer between two calls just by setting the field.
    QCoro::Task<Status> check(Kind) override { co_return status; }
    QCoro::Task<Status> request(Kind) override { co_return status; }
    bool openSettings() override { return false; }
    Status status = Status::Granted;
};

// Every test starts signed in and drives the page through the helpers: fill and choose prepare the
// form, submit sends it. The file dialog and the storage permission are replaced by members of the
// fixture, while requests go to the devservice, whose counts and records the tests read.
class FeedbackViewTest : public AccountPagesTestBase {
protected:
    void SetUp() override
    {
        AccountPagesTestBase::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // The provider captures this and hands out the address of a member, so it is good only
        // while the fixture lives.
        PermissionApplyUtils::serviceProvider = [this] { return &m_permissions; };
        addServiceUser(kUid, kPhone, kPassword, QStringLiteral("Fay"));
        ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
    }

    // A small picture file of one colour.
    QString picture(const QString &name, QColor colour = QColor(0x8E, 0xC9, 0xF2))
    {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name);
        // The data is PNG whatever the name says: a picture called second.jpg still holds PNG
        // bytes.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Chooses `files` through the add tile and the file dialog.
    void choose(FeedbackView *page, const QStringList &files)
    {
        // The answer has to be in place before the click, since the dialog takes it when it opens.
        // The spy is also made beforehand, so that a signal sent during the click is not missed.
        host.picker->answer = files;
        QSignalSpy picked(page, &FeedbackView::picturesPicked);
        click(page->addTile());
        ASSERT_TRUE(test_wait::forSpy(picked));
        test_wait::drain(2);
    }

    // Submits and waits until the attempt has ended; answers whether the feedback was taken.
    bool submit(FeedbackView *page)
    {
        // Created before the click because a failed check may end the attempt while the click is
        // still being handled.
        QSignalSpy finished(page, &FeedbackView::submitFinished);
        click(page->submitButton());
        // A timeout gives false too, so false alone does not prove a refusal. The tests that
        // expect one also check the toast.
        if (!test_wait::forSpy(finished, 1, 10000))
            return false;
        // The first argument of the first submitFinished signal says whether the feedback was
        // taken.
        return finished.first().first().toBool();
    }

    void fill(FeedbackView *page, const QString &description, const QString &contact)
    {
        // Replaces the whole text at once, unlike the key clicks some tests use to try the limit
        // one character at a time.
        page->descriptionField()->setPlainText(description);
        retype(page->contactField(), contact);
    }

    FeedbackView *openPage() { return open(new FeedbackView); }
    ControlEndpoints &control() { return ControlEndpoints::of(dev()); }

    // Its picker answers with the files set in answer and keeps each request it was asked, so
    // tests can check both what the dialog was asked for and whether it was opened.
    PickerHost host;
    FeedbackStorage m_permissions;
    // Holds the picture files and is removed with the fixture, so paths from picture() stay valid
    // for the whole test.
    QTemporaryDir m_dir;
};

TEST_F(FeedbackViewTest, ThePageShowsItsPartsAndTheCounterFollowsUpToFiveHundred)
{
    FeedbackView *page = openPage();
    EXPECT_EQ(page->title(), QStringLiteral("意见反馈"));
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("0/500"));
    EXPECT_EQ(page->descriptionField()->placeholderText(),
              QStringLiteral("补充更详细的说明，可帮助工作人员更快定位问题，快速处理"));
    EXPECT_EQ(page->contactField()->placeholderText(), QStringLiteral("请注明是QQ/手机号/微信的哪一种"));
    // The headings are looked up among all labels of the page, so their place in the layout may
    // change without breaking this check.
    QStringList shown;
    for (const QLabel *label : page->findChildren<QLabel *>())
        shown << label->text();
    for (const QString &text : {QStringLiteral("反馈类型: 意见反馈"), QStringLiteral("具体情况说明"),
                                QStringLiteral("图片材料提交(最多4张)"), QStringLiteral("联系方式")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    EXPECT_EQ(page->submitButton()->text(), S::current()->submit());
    EXPECT_TRUE(page->addTile()->isVisible());
    // The three required parts are marked by a red star each.
    int stars = 0;
    for (const QLabel *label : page->findChildren<QLabel *>()) {
        if (label->text() != QLatin1String("*"))
            continue;
        ++stars;
        const QColor colour = label->palette().color(QPalette::WindowText);
        // Any clear red will do: the bounds leave the exact shade open.
        EXPECT_GT(colour.red(), 200);
        EXPECT_LT(colour.green(), 100);
    }
    EXPECT_EQ(stars, 3);

    QTest::keyClicks(page->descriptionField(), QStringLiteral("abc"));
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("3/500"));
    // Starting from 499, the y typed below becomes the 500th character and the z is refused.
    page->descriptionField()->setPlainText(QString(499, QLatin1Char('x')));
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("499/500"));
    page->descriptionField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(page->descriptionField(), QStringLiteral("yz"));
    EXPECT_EQ(page->descriptionField()->toPlainText(), QString(499, QLatin1Char('x')) + QLatin1Char('y'))
        << "the 501st character is refused";
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("500/500"));
    // Typed in the middle of a full box: the new character is refused, the text after it stays.
    page->descriptionField()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(page->descriptionField(), QStringLiteral("Q"));
    EXPECT_FALSE(page->descriptionField()->toPlainText().contains(QLatin1Char('Q')));
    // The last character is a y among x's, so a box that made room for the Q by dropping its tail
    // would be noticed.
    EXPECT_TRUE(page->descriptionField()->toPlainText().endsWith(QLatin1Char('y')));

    // Characters as a reader counts them: an emoji and a letter with its accent are one each.
    page->descriptionField()->setPlainText(QStringLiteral("\U0001F600e\u0301"));
    // The string takes four UTF-16 units, two for the emoji and two for the letter with its
    // combining accent, so a counter based on QString::size() would show 4.
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("2/500"));
    // The emoji is set in the colour face (the body font may draw it as a grey outline); the letter is not.
    const QList<QTextLayout::FormatRange> looks =
        page->descriptionField()->document()->firstBlock().layout()->formats();
    // Without a colour emoji font there is nothing to switch to, so no format range may be set at
    // all.
    if (EmojiText::colourFamily().isEmpty()) {
        EXPECT_TRUE(looks.isEmpty());
    } else {
        ASSERT_EQ(looks.size(), 1);
        EXPECT_EQ(looks.first().start, 0);
        // Layout ranges count UTF-16 units, and the emoji is a surrogate pair: the range covers
        // units 0 and 1, and the letter begins at 2.
        EXPECT_EQ(looks.first().length, 2);
        // value(0) gives an empty string if no family was set, so the comparison fails instead of
        // reading past the end of the list.
        EXPECT_EQ(looks.first().format.fontFamilies().toStringList().value(0), EmojiText::colourFamily());
    }
    page->descriptionField()->setPlainText(QString(499, QLatin1Char('x')));
    page->descriptionField()->moveCursor(QTextCursor::End);
    // One insertion that goes over the limit is cut, not refused as a whole: 499 + 2 would be 501,
    // so the first emoji stays and the second is dropped. The kept text is 501 UTF-16 units long,
    // yet counts as 500.
    page->descriptionField()->insertPlainText(QStringLiteral("\U0001F600\U0001F600"));
    EXPECT_EQ(page->descriptionField()->toPlainText(),
              QString(499, QLatin1Char('x')) + QStringLiteral("\U0001F600"));
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("500/500"));

    // The contact box has its own limit: of 40 characters typed, the first 30 stay.
    type(page->contactField(), QString(40, QLatin1Char('7')));
    EXPECT_EQ(page->contactField()->text(), QString(30, QLatin1Char('7')));
}

TEST_F(FeedbackViewTest, TheThreeChecksToastInOrderAndSendNothing)
{
    FeedbackView *page = openPage();
    const QString picked = picture(QStringLiteral("a.png"));
    // One attempt: the texts to fill in, whether a picture is present, and the toast of the first
    // check that fails.
    struct Case {
        const char *description;
        const char *contact;
        bool withPicture;
        const char *toast;
    };
    // The checks run in the order description, contact, pictures. The first row breaks all three
    // and must show only the first toast; the last passes the two text checks, with spaces as its
    // contact, and fails on the missing picture.
    const Case cases[] = {
        {"", "", false, "请填写具体情况说明"},
        {"null", "QQ 1", true, "请填写具体情况说明"}, // "null" is empty
        {"   ", "", true, "请填写您的联系方式"},      // spaces are a description
        {"broken", "null", true, "请填写您的联系方式"},
        {"broken", "  ", false, "请上传图片材料"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.description) + "|" + c.contact);
        fill(page, QString::fromUtf8(c.description), QString::fromUtf8(c.contact));
        // The page is kept between rows, so the picture is added or removed only where a row
        // differs from the one before: it is chosen in the second row, stays for the next two and
        // is removed in the last.
        if (c.withPicture && page->pictures().isEmpty())
            choose(page, {picked});
        if (!c.withPicture && !page->pictures().isEmpty())
            page->removePicture(0);
        EXPECT_FALSE(submit(page));
        EXPECT_EQ(toastText(), QString::fromUtf8(c.toast));
    }
    test_wait::drain(4);
    // Rows with a picture count here as well: the checks come before the upload, so a refused form
    // leaves no stored files behind.
    EXPECT_EQ(requestCount(kUploadPath), 0);
    EXPECT_EQ(requestCount(kFeedbackPath), 0);
    EXPECT_EQ(root()->topPage(), page);
}

TEST_F(FeedbackViewTest, FourPicturesHideTheAddTileAndTheDialogsExtraFilesAreDropped)
{
    FeedbackView *page = openPage();
    const QString a = picture(QStringLiteral("a.png")), b = picture(QStringLiteral("b.png")),
                  c = picture(QStringLiteral("c.png")), d = picture(QStringLiteral("d.png")),
                  e = picture(QStringLiteral("e.png"));
    // A file that cannot be read is passed over; the first four readable ones are taken in order.
    choose(page, {a, m_dir.filePath(QStringLiteral("gone.png")), b, c, d, e});
    // One opening of the dialog supplied all the files; the page does not ask again for each
    // picture.
    ASSERT_EQ(host.picker->requests.size(), 1);
    EXPECT_TRUE(host.picker->requests.first().allowMultiple);
    // The missing file uses up no place: of the six paths the second is skipped, the next three
    // fill the row, and e is dropped as the fifth readable one.
    EXPECT_EQ(page->pictures(), (QStringList{a, b, c, d}));
    EXPECT_FALSE(page->addTile()->isVisible());
    ASSERT_NE(page->removeMark(1), nullptr);
    EXPECT_TRUE(page->removeMark(1)->isVisible());

    // Index 1 is b. The pictures after it move up by one, so a later choice is added behind d and
    // not in the gap.
    click(page->removeMark(1));
    test_wait::drain(2);
    EXPECT_EQ(page->pictures(), (QStringList{a, c, d}));
    EXPECT_TRUE(page->addTile()->isVisible());

    // Three chosen with room for one: only the first comes in.
    choose(page, {e, b, c});
    // One place was free, so e takes it while b and c are dropped, although both files can be
    // read.
    EXPECT_EQ(page->pictures(), (QStringList{a, c, d, e}));
    EXPECT_FALSE(page->addTile()->isVisible());
}

TEST_F(FeedbackViewTest, TheRecordCarriesTheUploadedAddressesInOrderAndTheLocalesType)
{
    struct Case {
        const char *country;
        const char *type;
    };
    // The type sent is the localised text itself, so the same form gives different records under
    // the two locales.
    for (const Case &c : {Case{"CN", "意见反馈"}, Case{"TW", "意見反饋"}}) {
        SCOPED_TRACE(c.country);
        // Loaded before the page is opened, so the page is built and submitted under the same
        // locale.
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QString::fromLatin1(c.country)});
        // Counts run on through both rounds, so each round is measured from its own start.
        const int uploadsBefore = requestCount(kUploadPath);
        FeedbackView *page = openPage();
        choose(page, {picture(QStringLiteral("first.png"), Qt::red), picture(QStringLiteral("second.jpg"))});
        fill(page, QStringLiteral(" 无法发送图片 "), QStringLiteral("QQ 12345"));
        ASSERT_TRUE(submit(page));
        EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
        // Success closes the page. Only the pointer is compared here; the page may be gone by now
        // and must not be used after this.
        WAIT_TRUE(root()->topPage() != page, 5000);

        EXPECT_EQ(requestCount(kUploadPath), uploadsBefore + 1);
        const auto upload = lastRequest(kUploadPath);
        ASSERT_TRUE(upload.has_value());
        QStringList names;
        for (const auto &part : upload->parts) {
            // The body also has a part for the model field, so the file parts are picked out by
            // name.
            if (part.name == QLatin1String("files"))
                names << part.fileName.value_or(QString());
        }
        EXPECT_EQ(names, (QStringList{QStringLiteral("first.png"), QStringLiteral("second.jpg")}));
        // The model goes with the upload and is not among the keys of the feedback record checked
        // below.
        EXPECT_EQ(upload->field(QStringLiteral("model")), QStringLiteral("report"));

        const QList<Json> &records = FeedbackEndpoints::of(dev()).records();
        ASSERT_FALSE(records.isEmpty());
        // The list grows with each round, so the last record is the one just sent.
        const Json &record = records.last();
        QStringList keys;
        // The keys are gathered by walking the record, so the check covers their order and would
        // also show an extra key.
        for (auto it = record.begin(); it != record.end(); ++it)
            keys << QString::fromStdString(it.key());
        EXPECT_EQ(keys, (QStringList{"type", "content", "imgs", "tel", "userId"}));
        EXPECT_EQ(json_util::text(record, "type"), QString::fromUtf8(c.type));
        EXPECT_EQ(json_util::text(record, "content"), QStringLiteral(" 无法发送图片 ")) << "as typed";
        EXPECT_EQ(json_util::text(record, "tel"), QStringLiteral("QQ 12345"));
        EXPECT_EQ(json_util::text(record, "userId"), kUid);
        // The addresses travel as one string joined by commas, in the order of the pictures on the
        // page.
        const QStringList urls = json_util::text(record, "imgs").split(QLatin1Char(','));
        ASSERT_EQ(urls.size(), 2);
        // Each address is the stored file the upload made from the picture in that place.
        ASSERT_TRUE(dev().uploadedFile(urls[0]).has_value());
        ASSERT_TRUE(dev().uploadedFile(urls[1]).has_value());
        // Looking up the stored name behind each address proves the order; comparing the number of
        // addresses alone would miss a swap.
        EXPECT_EQ(dev().uploadedFile(urls[0])->fileName, QStringLiteral("first.png"));
        EXPECT_EQ(dev().uploadedFile(urls[1])->fileName, QStringLiteral("second.jpg"));
        const auto sent = lastRequest(kFeedbackPath);
        ASSERT_TRUE(sent && sent->json);
        EXPECT_FALSE(sent->json->contains("newData")) << "sent plain";
        // The service's request log (devservice/requests) shows the record as it came.
        const Json logged = control().requests(QString::fromLatin1(kFeedbackPath));
        ASSERT_TRUE(logged.is_array() && !logged.empty());
        // An entry without params gives an empty Json here, which does not match the record, so
        // the check fails with a plain message.
        EXPECT_EQ(logged.back().value("params", Json()), record);
    }
}

// Four attempts on one page: the upload is refused, the upload answers with too few addresses, the
// feedback is refused, and finally all goes through. The upload count rises by one each time,
// while the feedback count moves only from the third attempt on.
TEST_F(FeedbackViewTest, RefusalsKeepThePageAndEveryRetryUploadsAgain)
{
    FeedbackView *page = openPage();
    choose(page, {picture(QStringLiteral("a.png")), picture(QStringLiteral("b.png"))});
    fill(page, QStringLiteral("闪退"), QStringLiteral("13900000000"));
    // Run after each failed attempt: the user must find both texts and the two pictures as they
    // were, and the service must have kept no record.
    const auto expectKept = [&] {
        EXPECT_EQ(root()->topPage(), page);
        EXPECT_EQ(page->descriptionField()->toPlainText(), QStringLiteral("闪退"));
        EXPECT_EQ(page->contactField()->text(), QStringLiteral("13900000000"));
        EXPECT_EQ(page->pictures().size(), 2);
        EXPECT_TRUE(FeedbackEndpoints::of(dev()).records().isEmpty());
    };

    // The refusal stays in force until the path is allowed again, so each stage lifts its own
    // before the next one starts.
    ASSERT_TRUE(control().setFailures(Json{{"refusePath", kUploadPath}, {"msg", "存储已满"}}));
    EXPECT_FALSE(submit(page));
    EXPECT_EQ(toastText(), QStringLiteral("存储已满"));
    EXPECT_EQ(requestCount(kFeedbackPath), 0) << "no feedback after a refused upload";
    expectKept();

    ASSERT_TRUE(control().setFailures(Json{{"allowPath", kUploadPath}}));
    // An upload that answers success but fewer addresses than pictures would lose pictures: nothing is sent.
    dev().queueReply(QString::fromLatin1(kUploadPath),
                     DevService::plainReply(10000, Json::array({"https://files.example/only-one.png"})));
    EXPECT_FALSE(submit(page));
    // The service reported success, so there is no refusal text to show and the app's own message
    // appears.
    EXPECT_EQ(toastText(), S::current()->reason_image_upload_fail());
    EXPECT_EQ(requestCount(kFeedbackPath), 0);
    expectKept();

    ASSERT_TRUE(control().setFailures(Json{{"refusePath", kFeedbackPath}, {"msg", "提交太频繁"}}));
    EXPECT_FALSE(submit(page));
    EXPECT_EQ(toastText(), QStringLiteral("提交太频繁"));
    // The refused upload, the one with too few addresses and this one, which succeeded, make
    // three. The single feedback request belongs to this attempt.
    EXPECT_EQ(requestCount(kUploadPath), 3);
    EXPECT_EQ(requestCount(kFeedbackPath), 1);
    expectKept();

    ASSERT_TRUE(control().setFailures(Json{{"allowPath", kFeedbackPath}}));
    EXPECT_TRUE(submit(page));
    // Addresses from the successful third upload are not kept for later, although only the
    // feedback itself had failed.
    EXPECT_EQ(requestCount(kUploadPath), 4) << "the retry uploads every picture again";
    const auto upload = lastRequest(kUploadPath);
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(upload->parts.size(), 3) << "two pictures and the model";
    ASSERT_EQ(FeedbackEndpoints::of(dev()).records().size(), 1);
    EXPECT_EQ(json_util::text(FeedbackEndpoints::of(dev()).records().first(), "userId"), kUid);
    WAIT_TRUE(root()->topPage() != page, 5000);
}

TEST_F(FeedbackViewTest, TheServiceKeepsFeedbackOnlyFromTheSignedInSender)
{
    // Another user's id in the record: the service refuses it and keeps nothing.
    Json record = Json::object();
    record["type"] = "意见反馈";
    record["content"] = "x";
    record["imgs"] = "u";
    record["tel"] = "t";
    record["userId"] = "99999";
    // Sent through the general call because ApiMyInfo::feedback has no parameter for the user id
    // and so could not carry a foreign one.
    const BaseResponse forged = run(api_call::call(
        ApiEndpoint{kFeedbackPath, ApiEndpoint::Method::post, ApiEndpoint::Body::plain, false, false},
        record));
    EXPECT_FALSE(forged.isSuccess());
    EXPECT_TRUE(FeedbackEndpoints::of(dev()).records().isEmpty());
    // The same values sent under the signed-in user's id are accepted, which shows that the id
    // alone caused the refusal above.
    const BaseResponse own = run(ApiMyInfo::instance().feedback(
        QStringLiteral("意见反馈"), QStringLiteral("x"), QStringLiteral("u"), QStringLiteral("t")));
    EXPECT_TRUE(own.isSuccess());
    EXPECT_EQ(FeedbackEndpoints::of(dev()).records().size(), 1);
}

TEST_F(FeedbackViewTest, TheAddTileAsksForStorageFirstAndThenOpensTheDialogForImages)
{
    FeedbackView *page = openPage();
    // Set before the refusals on purpose: if the dialog opened in spite of them, it would deliver
    // a picture and the check for an empty row would fail.
    host.picker->answer = {picture(QStringLiteral("a.png"))};
    struct Case {
        PermissionService::Status status;
        QString toast;
    };
    // The two refusals have different texts: a permanent denial gets its own message.
    const Case refusals[] = {
        {PermissionService::Status::PermanentlyDenied, S::current()->permissions_forever_refuse()},
        {PermissionService::Status::Restricted, S::current()->permissions_refuse()},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(int(c.status));
        m_permissions.status = c.status;
        // The coroutine is run to its end directly and not through choose, which insists on a
        // picturesPicked signal.
        run(page->addPictures());
        test_wait::drain(4);
        EXPECT_EQ(textToast(page), c.toast);
        EXPECT_TRUE(host.picker->requests.isEmpty()) << "no file dialog without storage access";
        EXPECT_TRUE(page->pictures().isEmpty());
    }

    m_permissions.status = PermissionService::Status::Granted;
    choose(page, host.picker->answer);
    // One request in total also confirms that the two refused tries opened no dialog.
    ASSERT_EQ(host.picker->requests.size(), 1);
    const FileSelectionService::OpenRequest &asked = host.picker->requests.first();
    EXPECT_TRUE(asked.allowMultiple);
    // Pictures only: every filter offers image files and nothing else.
    ASSERT_FALSE(asked.nameFilters.isEmpty());
    for (const QString &filter : asked.nameFilters) {
        // Each filter has to offer both kinds by itself, since the user can switch between
        // filters; a wildcard for all files would let other files in.
        EXPECT_TRUE(filter.contains(QLatin1String("*.png")) && filter.contains(QLatin1String("*.jpg")))
            << filter.toStdString();
        EXPECT_FALSE(filter.contains(QLatin1String("*.*")) || filter.contains(QLatin1String("(*)")))
            << filter.toStdString();
    }
    EXPECT_EQ(page->pictures().size(), 1);
}

TEST_F(FeedbackViewTest, TheRecordNamesThePicturesTheUploadTookEvenIfTheRowChangesMeanwhile)
{
    FeedbackView *page = openPage();
    choose(page, {picture(QStringLiteral("a.png")), picture(QStringLiteral("b.png"))});
    fill(page, QStringLiteral("图片发不出去"), QStringLiteral("微信 fay"));
    // Holding the upload gives a fixed moment between the click and the answer in which the row
    // can be changed.
    dev().holdPath(QString::fromLatin1(kUploadPath));
    QSignalSpy finished(page, &FeedbackView::submitFinished);
    click(page->submitButton());
    // The picture may be removed only once the request has reached the service; earlier, the
    // upload itself might start with a single picture.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    page->removePicture(0);
    // Lifting the hold comes first, so that later requests on this path are not held; releaseHeld
    // then lets the waiting one go on.
    dev().unholdPath(QString::fromLatin1(kUploadPath));
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::forSpy(finished, 1, 10000));
    EXPECT_TRUE(finished.first().first().toBool());
    // The page now shows one picture while the record names two: the addresses come from the
    // upload's answer and are not matched against the row again.
    ASSERT_EQ(FeedbackEndpoints::of(dev()).records().size(), 1);
    EXPECT_EQ(json_util::text(FeedbackEndpoints::of(dev()).records().first(), "imgs")
                  .split(QLatin1Char(','))
                  .size(),
              2)
        << "both uploaded pictures are named";
}

TEST_F(FeedbackViewTest, TheFeedbackRequestIsPlainWithTheOwnIdAndShowsTheOverlayAndTheErrorToast)
{
    // Calls the API method without the page and compares the request with the expected path,
    // method, form and exact body. The last argument is the error toast to expect.
    api_row_check::check(
        dev(),
        [] {
            // The quotes in the content have to arrive escaped in the JSON body. No user id is
            // passed, so the userId in the expected body has to come from the signed-in user.
            return ApiMyInfo::instance().feedback(QStringLiteral("意见反馈"), QStringLiteral("a \"b\""),
                                                  QStringLiteral("u1,u2"), QStringLiteral("QQ 1"));
        },
        {QString::fromLatin1(kFeedbackPath), "POST", api_row_check::Form::plain,
         QStringLiteral(
             R"({"type":"意见反馈","content":"a \"b\"","imgs":"u1,u2","tel":"QQ 1","userId":"61001"})"),
         true, true},
        QStringLiteral("反馈失败"));
}

} // namespace feedback_view_test
