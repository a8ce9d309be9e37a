// The detail page of a report about a user or a group against the devservice: what it asks for, what it
// sends, and that a refused or incomplete report keeps the page and every input.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/components/picture_strip.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/permission_apply_utils.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/chat/chat_look_record.h"
#include "app/views/chat/report_detail_view.h"
#include "app/views/chat/report_select_view.h"
#include "devservice/message_endpoints.h"
#include "engine/services/permission_service.h"
#include "tests/account/account_test_support.h"
#include "tests/chat/fake_file_picker.h"

namespace report_detail_view_test {

const QString kUid = QStringLiteral("62201");
const QString kPhone = QStringLiteral("13962200001");
const QString kPassword = QStringLiteral("Report-3");
// One constant serves for reading requests back, refusing them and queueing replies, so these all
// speak of the same endpoint.
const QString kReportPath = QStringLiteral("io-user/api/report/addReport");

// Storage access, always granted.
class GrantedStorage : public PermissionService {
public:
    // Both answers are Granted, so a click on the add tile can go on to the fake picker without a
    // permission prompt in between.
    QCoro::Task<Status> check(Kind) override { co_return Status::Granted; }
    QCoro::Task<Status> request(Kind) override { co_return Status::Granted; }
    bool openSettings() override { return false; }
};

// Drives the real pages: a test goes through the reason list to the detail page, works its
// controls, submits, and then reads from the devservice what arrived. The page that was on top
// before the list opened is `asking`, so a closed report is recognised by `asking` being on top
// again.
class ReportDetailViewTest : public AccountPagesTestBase {
protected:
    void SetUp() override
    {
        AccountPagesTestBase::SetUp();
        // A fatal failure during set-up makes gtest skip the test body, so no test runs without
        // its picture folder or its signed-in user.
        ASSERT_TRUE(m_pictureDir.isValid());
        // Hands out a pointer to a fixture member: the fixture keeps ownership, and the pages only
        // borrow the service.
        PermissionApplyUtils::serviceProvider = [this] { return &m_storage; };
        addServiceUser(kUid, kPhone, kPassword, QStringLiteral("Dee"));
        ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
        // Signing in has sent requests of its own; dropping them leaves only what the test causes.
        dev().clearRequests();
    }

    // Opens the reason list as the chat pages do, selects `reason` and goes on to the detail page.
    ReportDetailView *throughList(std::int64_t kind, std::optional<QString> target,
                                  std::optional<QString> evidence, int reason = 0)
    {
        auto *list =
            open(new ReportSelectView(kind, std::move(target), std::move(evidence), QStringLiteral("对方")));
        // Reason 0 means no row is clicked, so the list goes on with the reason it has selected by
        // itself.
        if (reason != 0) {
            click(list->reasonRow(reason));
            test_wait::drain(2);
        }
        click(list->nextButton());
        // The result of the wait is not looked at: if the detail page never comes up, the cast
        // below gives null, which is why callers check the pointer before using it.
        test_wait::until([this] { return qobject_cast<ReportDetailView *>(root()->topPage()) != nullptr; });
        return qobject_cast<ReportDetailView *>(root()->topPage());
    }

    bool submit(ReportDetailView *page)
    {
        // The spy must exist before the click, since a submission refused by the page's own checks
        // may finish while the click is still being handled. False stands for a finished but
        // unsuccessful submission and also for a signal that did not come in time.
        QSignalSpy finished(page, &ReportDetailView::submitFinished);
        click(page->submitButton());
        if (!test_wait::forSpy(finished))
            return false;
        return finished.first().first().toBool();
    }

    // Opens the records viewer from the evidence row and leaves it with `picked` ("完成"), or with
    // nothing (the back button).
    void pickEvidence(ReportDetailView *page, std::optional<QString> picked)
    {
        QSignalSpy answered(page, &ReportDetailView::evidencePicked);
        click(page->evidenceRow());
        // A failed ASSERT leaves only this helper, not the test that called it; gtest also
        // requires a void function for it.
        ASSERT_TRUE(test_wait::until([this] { return qobject_cast<ChatLookRecord *>(root()->topPage()); }));
        auto *viewer = qobject_cast<ChatLookRecord *>(root()->topPage());
        // The viewer has to show the conversation being reported, otherwise messages from another
        // chat could be attached as evidence.
        EXPECT_EQ(viewer->conversation().id, page->targetId());
        EXPECT_EQ(viewer->conversation().chatType, page->reportType());
        EXPECT_EQ(viewer->mode(), 1);
        // The value given to pop becomes the viewer's answer to the detail page. Popping with
        // nothing is still an answer, so evidencePicked is awaited in both cases.
        root()->pop(picked ? std::optional<QVariant>(*picked) : std::nullopt);
        ASSERT_TRUE(test_wait::forSpy(answered));
    }

    // Empty when no request has reached the report path, which is how the tests show that a
    // submission was stopped before the network.
    std::optional<Json> lastSent()
    {
        const auto request = dev().lastRequest(kReportPath);
        return request ? request->json : std::nullopt;
    }

    static QString text(const Json &json, const char *key) { return json_util::text(json, key); }

    QString picture(const QString &name)
    {
        // A real PNG is written because the upload test sends the file itself. It lies in the
        // fixture's temporary folder, which is removed together with the fixture.
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(QColor(0x8E, 0xC9, 0xF2));
        const QString path = m_pictureDir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    void choose(PictureStrip *strip, const QStringList &files)
    {
        // The fake picker answers with whatever is set at the moment it is asked, so the files go
        // in before the click.
        host.picker->answer = files;
        QSignalSpy picked(strip, &PictureStrip::picturesPicked);
        click(strip->addTile());
        ASSERT_TRUE(test_wait::forSpy(picked));
        test_wait::drain(2);
    }

    PickerHost host;
    GrantedStorage m_storage;
    QTemporaryDir m_pictureDir;
};

TEST_F(ReportDetailViewTest, AUserReportReplacesTheListAndSendsTheTickedMessagesAsEvidence)
{
    ReportDetailView *page =
        throughList(ReportSelectView::kUser, QStringLiteral("p7"), QStringLiteral("fp1,fp2"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->targetId(), QStringLiteral("p7"));
    // The evidence is one comma-separated string, so "fp1,fp2" is counted as two messages.
    EXPECT_EQ(page->evidenceLabel()->text(), QStringLiteral("已添加2条聊天证据"));
    EXPECT_EQ(page->sceneTile(1), nullptr) << "a user report asks for no scene";
    EXPECT_FALSE(page->evidenceRow()->isHidden());
    ASSERT_NE(page->explanationBox(), nullptr);

    EXPECT_TRUE(submit(page));
    const std::optional<Json> sent = lastSent();
    ASSERT_TRUE(sent.has_value());
    // Comparing the whole dump pins the set of keys as well as the values, so an extra or missing
    // key fails too. A user report fills toUserId and leaves gid empty, and violationType is "4"
    // although no scene was asked for.
    EXPECT_EQ(
        json_util::dump(*sent),
        QString::fromUtf8(R"({"toUserId":"p7","gid":"","type":"侮辱谩骂、网络暴力","violationType":"4",)"
                          R"("content":"fp1,fp2","concreteProblem":"","description":"","img":""})"));
    EXPECT_EQ(IMToast::currentText(), QStringLiteral("操作成功"));
    // The list was replaced: closing the detail page went straight back to the opener.
    ASSERT_TRUE(test_wait::until([this] { return root()->topPage() == asking; }));
}

TEST_F(ReportDetailViewTest, TheTargetFallsBackToZeroAndBackReturnsToTheOpener)
{
    // The target here is an optional that holds an empty string, not an absent one, and it still
    // becomes "0".
    ReportDetailView *page = throughList(ReportSelectView::kGroup, QString(), std::nullopt);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->targetId(), QStringLiteral("0"));
    EXPECT_FALSE(page->scene().has_value());
    // A single pop is enough to reach the opener, because the reason list no longer lies
    // underneath.
    root()->pop();
    ASSERT_TRUE(test_wait::until([this] { return root()->topPage() == asking; }));
}

TEST_F(ReportDetailViewTest, AGroupReportAsksForTheSceneAndEvidenceAndSendsTheSceneAsViolationType)
{
    ReportDetailView *page = throughList(ReportSelectView::kGroup, QStringLiteral("g5"), std::nullopt);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->sceneTile(3), nullptr);
    EXPECT_TRUE(page->evidenceRow()->isHidden()) << "no scene yet: no evidence row";
    // Evidence is asked for even while its row is hidden.
    EXPECT_FALSE(submit(page));
    // The page itself stops this submission: the toast names the missing evidence and no request
    // is recorded.
    EXPECT_EQ(IMToast::currentText(), QStringLiteral("添加聊天证据"));
    EXPECT_FALSE(lastSent().has_value());

    // Choosing scene 1 brings the evidence row into view, which pickEvidence needs for its click.
    click(page->sceneTile(1));
    EXPECT_FALSE(page->evidenceRow()->isHidden());
    EXPECT_EQ(page->evidenceLabel()->text(), QStringLiteral("添加聊天证据"));
    pickEvidence(page, QStringLiteral("fpA"));
    EXPECT_EQ(page->evidenceLabel()->text(), QStringLiteral("已添加1条聊天证据"));

    // The service now receives the report but answers with a refusal, so the request can be read
    // back although submit returns false. This lasts until allowPath.
    MessageEndpoints::of(dev()).refusePath(kReportPath, QStringLiteral("稍后再试"), 10002);
    page->descriptionField()->setPlainText(QStringLiteral("刷屏"));
    EXPECT_FALSE(submit(page));
    EXPECT_EQ(root()->topPage(), page);
    ASSERT_TRUE(lastSent().has_value());
    EXPECT_EQ(text(*lastSent(), "gid"), QStringLiteral("g5"));
    EXPECT_EQ(text(*lastSent(), "toUserId"), QString());
    // Scene 1 goes out as "4"; the same page sends "6" below once scene 3 is chosen.
    EXPECT_EQ(text(*lastSent(), "violationType"), QStringLiteral("4"));
    EXPECT_EQ(page->descriptionField()->toPlainText(), QStringLiteral("刷屏"))
        << "inputs stay after a refusal";

    MessageEndpoints::of(dev()).allowPath(kReportPath);
    // Scene 3 hides the evidence row again but does not drop what was picked: "fpA" is still sent
    // as content, along with the description typed before the refusal.
    click(page->sceneTile(3));
    EXPECT_TRUE(page->evidenceRow()->isHidden());
    EXPECT_TRUE(submit(page));
    EXPECT_EQ(text(*lastSent(), "violationType"), QStringLiteral("6"));
    EXPECT_EQ(text(*lastSent(), "content"), QStringLiteral("fpA"));
    EXPECT_EQ(text(*lastSent(), "description"), QStringLiteral("刷屏"));
}

TEST_F(ReportDetailViewTest, LeavingTheViewerWithoutSavingClearsTheEvidence)
{
    ReportDetailView *page =
        throughList(ReportSelectView::kUser, QStringLiteral("p7"), QStringLiteral("fp1"));
    ASSERT_NE(page, nullptr);
    // The page starts with one piece of evidence from the list. Returning from the viewer without
    // a result replaces it with none instead of keeping the old choice, so the submission below is
    // stopped for lack of evidence.
    pickEvidence(page, std::nullopt);
    EXPECT_EQ(page->evidenceCount(), 0);
    EXPECT_EQ(page->evidenceLabel()->text(), QStringLiteral("添加聊天证据"));
    EXPECT_FALSE(submit(page));
    EXPECT_FALSE(lastSent().has_value());
}

TEST_F(ReportDetailViewTest, SubCategoriesAreSingleChoiceAndAReasonWithoutThemShowsNone)
{
    ReportDetailView *page =
        throughList(ReportSelectView::kUser, QStringLiteral("p7"), QStringLiteral("fp1"), /*reason=*/4);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->categoryChip(6), nullptr);
    click(page->categoryChip(1));
    // The second chip takes the place of the first, so concreteProblem carries one name and not a
    // joined list.
    click(page->categoryChip(3));
    EXPECT_TRUE(submit(page));
    EXPECT_EQ(text(*lastSent(), "type"), QStringLiteral("涉嫌诈骗"));
    EXPECT_EQ(text(*lastSent(), "concreteProblem"), QStringLiteral("仿冒欺诈"));

    // The first report succeeded and closed its page, so the second reason starts again from a new
    // list and `page` is not touched any more.
    ReportDetailView *stolen =
        throughList(ReportSelectView::kUser, QStringLiteral("p7"), QStringLiteral("fp1"), /*reason=*/9);
    ASSERT_NE(stolen, nullptr);
    EXPECT_EQ(stolen->explanationBox(), nullptr);
    EXPECT_EQ(stolen->categoryChip(0), nullptr);
    // With no sub-categories to choose from, their absence must not block the report;
    // concreteProblem simply goes out empty.
    EXPECT_TRUE(submit(stolen));
    EXPECT_EQ(text(*lastSent(), "type"), QStringLiteral("此账号可能被盗用了"));
    EXPECT_EQ(text(*lastSent(), "concreteProblem"), QString());
}

TEST_F(ReportDetailViewTest, TheDescriptionKeepsTwoHundredCharactersWithAnEmojiAtTheCutWhole)
{
    ReportDetailView *page = throughList(ReportSelectView::kUser, QStringLiteral("p7"), std::nullopt);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("0/200"));
    page->descriptionField()->setPlainText(QString(250, QLatin1Char('a')));
    EXPECT_EQ(page->descriptionField()->toPlainText(), QString(200, QLatin1Char('a')));
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("200/200"));

    const QString emoji = QString::fromUtf8("😀");
    // The emoji takes two UTF-16 units, so 199 letters plus the emoji are 201 units but 200
    // characters. A cut at 200 units would split the pair; here the emoji stays whole, "cc" is
    // dropped and the counter reads 200/200.
    page->descriptionField()->setPlainText(QString(199, QLatin1Char('b')) + emoji + QStringLiteral("cc"));
    EXPECT_EQ(page->descriptionField()->toPlainText(), QString(199, QLatin1Char('b')) + emoji);
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("200/200"));
}

TEST_F(ReportDetailViewTest, APressWhileSubmittingSendsNothingMore)
{
    ReportDetailView *page =
        throughList(ReportSelectView::kUser, QStringLiteral("p7"), QStringLiteral("fp1"));
    ASSERT_NE(page, nullptr);
    DevService::Reply held = dev().envelopeReply(10000, Json::object());
    // The held reply keeps the first submission in flight for as long as the test needs. It has to
    // be queued before the click that uses it.
    held.hold = true;
    dev().queueReply(kReportPath, held);
    QSignalSpy finished(page, &ReportDetailView::submitFinished);
    click(page->submitButton());
    // One held request proves the first press has reached the service, so the second one surely
    // falls within the submission.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_TRUE(page->isSubmitting());
    // Straight to the action: the loading overlay may keep the press off the button.
    startDetached(page->submit(), "second press");
    // Gives a second request time to go out, if there were one, before the first is answered.
    test_wait::drain(2);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::forSpy(finished));
    test_wait::drain(2);
    // The extra press neither sends a report nor reports an outcome of its own: there is one
    // signal and one request for two presses.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(dev().requestsFor(kReportPath).size(), 1);
}

TEST_F(ReportDetailViewTest, SignedOutNothingIsSent)
{
    int prompts = 0;
    // The builder counts how often the login prompt is asked for. It refers to a local variable,
    // so it is taken out again at the end of the test.
    LoginRouter::setDialogBuilder([&prompts] {
        ++prompts;
        return new QLabel(QStringLiteral("请先登录"));
    });
    ReportDetailView *page =
        throughList(ReportSelectView::kUser, QStringLiteral("p7"), QStringLiteral("fp1"));
    ASSERT_NE(page, nullptr);
    // The sign-out happens only after the page is open, so it is the submission that has to notice
    // it.
    UserInfoVm::instance().logout();
    EXPECT_FALSE(submit(page));
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(lastSent().has_value());
    EXPECT_EQ(root()->topPage(), page);
    LoginRouter::setDialogBuilder(nullptr);
}

TEST_F(ReportDetailViewTest, UpToFourPicturesAreTakenAndOnlyTheirStoredAddressesGoOut)
{
    ReportDetailView *page =
        throughList(ReportSelectView::kUser, QStringLiteral("p7"), QStringLiteral("fp1"));
    ASSERT_NE(page, nullptr);
    PictureStrip *strip = page->pictureStrip();
    const QStringList files{picture(QStringLiteral("a.png")), picture(QStringLiteral("b.png")),
                            picture(QStringLiteral("c.png")), picture(QStringLiteral("d.png")),
                            picture(QStringLiteral("e.png"))};
    choose(strip, files.mid(0, 3));
    EXPECT_EQ(strip->pictures().size(), 3);
    EXPECT_FALSE(strip->addTile()->isHidden());
    // Of two more only the first fits.
    choose(strip, files.mid(3, 2));
    // Three pictures leave room for one of the two offered: d.png is added at the end, e.png is
    // dropped, and at four the add tile disappears.
    EXPECT_EQ(strip->pictures(), files.mid(0, 4));
    EXPECT_TRUE(strip->addTile()->isHidden());
    // Marks count from 0, so this removes b.png; the others keep their order and the add tile
    // comes back.
    click(strip->removeMark(1));
    EXPECT_EQ(strip->pictures(), (QStringList{files[0], files[2], files[3]}));
    EXPECT_FALSE(strip->addTile()->isHidden());

    // A refused upload: no report, the pictures stay.
    dev().setUploadRefused(true);
    // The evidence is present, so the refused upload alone stops the report. The pictures must
    // survive it for the second try below.
    EXPECT_FALSE(submit(page));
    EXPECT_FALSE(lastSent().has_value());
    EXPECT_EQ(strip->pictures().size(), 3);
    EXPECT_EQ(root()->topPage(), page);

    dev().setUploadRefused(false);
    EXPECT_TRUE(submit(page));
    ASSERT_TRUE(lastSent().has_value());
    // The addresses travel in one comma-separated string. Looking each up in the service shows
    // that the file was really stored, and the names show that the strip's order is kept.
    const QStringList urls = text(*lastSent(), "img").split(QLatin1Char(','));
    ASSERT_EQ(urls.size(), 3);
    const QStringList names{QStringLiteral("a.png"), QStringLiteral("c.png"), QStringLiteral("d.png")};
    for (int i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(i);
        const auto stored = dev().uploadedFile(urls.at(i));
        ASSERT_TRUE(stored.has_value()) << urls.at(i).toStdString();
        EXPECT_EQ(stored->fileName, names.at(i));
        EXPECT_FALSE(urls.at(i).contains(m_pictureDir.path())) << "no local path goes out";
    }
    ASSERT_TRUE(test_wait::until([this] { return root()->topPage() == asking; }));
}

// Both pages in the light and the dark theme: their shaded boxes follow the theme. With TELVI_SHOT_DIR set,
// the windows are saved there as pictures.
TEST_F(ReportDetailViewTest, BothPagesFollowTheTheme)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    const QString shotDir = qEnvironmentVariable("TELVI_SHOT_DIR");
    // Set once for both passes, so each new page is given the same two pictures.
    host.picker->answer = {picture(QStringLiteral("one.png")), picture(QStringLiteral("two.png"))};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // Each pass has a window of its own, which takes its navigator along when it goes out of
        // scope, so nothing of the light pass is left in the dark one.
        QWidget window;
        window.setPalette(themes.currentTheme().palette());
        window.setAutoFillBackground(true);
        window.resize(460, 1000);
        auto *nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        nav->pushPage(new QWidget, Navigator::Transition::none);
        auto *list = new ReportSelectView(ReportSelectView::kGroup, QStringLiteral("g5"), std::nullopt,
                                          QStringLiteral("读书会"));
        nav->pushPage(list, Navigator::Transition::none);
        window.show();
        test_wait::drain(4);
        ASSERT_NE(list->explanationBox(), nullptr);
        const int shade = list->explanationBox()->palette().color(QPalette::Window).lightness();
        // Lightness runs from 0 to 255, so 128 parts dark from light: a shade of 40 passes only in
        // the dark pass, one of 240 only in the light pass.
        EXPECT_EQ(shade < 128, dark) << shade;
        if (!shotDir.isEmpty())
            window.grab().save(
                QDir(shotDir).filePath(dark ? "report-reasons-dark.png" : "report-reasons-light.png"));

        click(list->nextButton());
        // The pages live in this window's navigator and not under root(), so the helpers that look
        // at root()->topPage() cannot be used here.
        ASSERT_TRUE(test_wait::until([nav] { return qobject_cast<ReportDetailView *>(nav->topPage()); }));
        auto *page = qobject_cast<ReportDetailView *>(nav->topPage());
        click(page->sceneTile(1));
        click(page->categoryChip(1));
        QSignalSpy picked(page->pictureStrip(), &PictureStrip::picturesPicked);
        click(page->pictureStrip()->addTile());
        ASSERT_TRUE(test_wait::forSpy(picked));
        page->descriptionField()->setPlainText(QStringLiteral("群里有人反复发送诈骗链接 😡"));
        test_wait::drain(4);
        EXPECT_EQ(page->pictureStrip()->pictures().size(), 2);
        // The detail page's box is judged by the same limit as the list's, now with a scene, a
        // chip, two pictures and a description filled in, which is also the state the saved
        // picture shows.
        EXPECT_EQ(page->explanationBox()->palette().color(QPalette::Window).lightness() < 128, dark);
        if (!shotDir.isEmpty())
            window.grab().save(
                QDir(shotDir).filePath(dark ? "report-group-dark.png" : "report-group-light.png"));
    }
}

} // namespace report_detail_view_test
