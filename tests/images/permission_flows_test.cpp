/*
 * Drives the permission flows of PermissionApplyUtils against a scripted service and checks what
 * the user would see: the explanation dialog, the toast, the callback and the returned bool. The
 * fixture builds a window with a root navigator and one page, and hands the flows the fake service
 * through PermissionApplyUtils::serviceProvider. A test scripts the statuses, runs a flow, clicks
 * the dialog where one opens, and then compares the toast text with the number of callback runs.
 * Most flows return as soon as their dialog is open, so what follows a click is awaited by
 * polling; storage instead stays pending until its dialog is answered.
 */
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/app_wiring.h"
#include "app/components/permission_explain_dialog.h"
#include "app/desktop/desktop_workspace.h"
#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/utils/im_toast.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "engine/plugin_registrar.h"
#include "engine/services/permission_service.h"
#include "l10n/s.h"
#include "tests/support/foundations_task_runner.h"

namespace permission_flows_test {

namespace {

using Kind = PermissionService::Kind;
using Status = PermissionService::Status;

// Answers scripted statuses; a request answers `requestAnswer` for the kind and, like a real system
// prompt, makes that the status from then on.
class FakePermissionService : public PermissionService {
public:
    // A kind missing here counts as granted in check(), so a test lists only the kinds that
    // differ, and an empty map grants everything.
    std::map<Kind, Status> status;
    // Needed only where a request should change something: without an entry, request() repeats the
    // current status.
    std::map<Kind, Status> requestAnswer;
    // Counted per kind and never reset by the fake itself. Reading with operator[] adds a zero
    // entry, so tests that expect no call at all use empty() instead.
    std::map<Kind, int> checks;
    std::map<Kind, int> requests;

    QCoro::Task<Status> check(Kind kind) override
    {
        ++checks[kind];
        // Looks with count() first, because operator[] on a missing kind would insert a
        // value-initialised status in place of the granted default.
        co_return status.count(kind) ? status[kind] : Status::Granted;
    }
    QCoro::Task<Status> request(Kind kind) override
    {
        ++requests[kind];
        const Status answer = requestAnswer.count(kind) ? requestAnswer[kind] : status[kind];
        // Stored so that a later check() sees the outcome. The storage flow depends on this, since
        // it reads the status again after its dialog.
        status[kind] = answer;
        co_return answer;
    }
    bool openSettings() override { return false; }
};

class PermissionFlowsTest : public ::testing::Test {
protected:
    // Puts the process-wide hooks and settings in place before any flow runs, then shows a window
    // whose root navigator holds a single page. That page is depth 1, the level a closed dialog
    // must return to.
    void SetUp() override
    {
        // The expected texts below are Chinese literals, so the locale is fixed instead of
        // following the machine.
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
        m_registrar.registerService<PermissionService>(m_service);
        // The lambda captures this fixture and returns a plain pointer, so it must not outlive the
        // test; TearDown clears it.
        PermissionApplyUtils::serviceProvider = [this] {
            return m_registrar.service<PermissionService>().get();
        };
        // Without animation time, pushing and closing entries does not slow the tests down.
        Navigator::setTransitionDurationMs(0);
        // One minute is far longer than the 5000 ms waits, so a toast cannot expire before it is
        // checked. In return, a toast stays until a test deletes or replaces it.
        TextToast::displayDuration = std::chrono::milliseconds(60000);
        IMToast::displayDuration = std::chrono::milliseconds(60000);

        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new Navigator(m_window.get());
        m_root->setRoot(true);
        layout->addWidget(m_root);
        m_page = new QWidget;
        // The flows take a widget as their context. This button stands in for the control that was
        // tapped, and the toasts are looked up on the page around it.
        m_button = new QPushButton(QStringLiteral("feature"), m_page);
        m_root->pushPage(m_page, Navigator::Transition::none);
        IMToast::setOverlayHost(m_window.get());
        m_window->show();
    }
    // Clears the hooks first: the provider points at this fixture and the overlay host at the
    // window destroyed on the last line.
    void TearDown() override
    {
        PermissionApplyUtils::serviceProvider = nullptr;
        IMToast::setOverlayHost(nullptr);
        m_window.reset();
    }

    // Runs a flow to its end and gives its result. This suits flows that return while their dialog
    // is still open; one that awaits the dialog would not finish before the test could click.
    static bool run(QCoro::Task<bool> task) { return foundations_test::run(std::move(task), 5000); }

    // The explanation dialog open on `nav`, or nullptr.
    static PermissionExplainDialog *dialogOn(Navigator *nav)
    {
        // Only the top entry counts. A dialog of another class also gives nullptr, through the
        // cast.
        QWidget *top = nav->topWidget();
        if (!top || nav->kindOf(top) != Navigator::EntryKind::dialog)
            return nullptr;
        return qobject_cast<PermissionExplainDialog *>(top);
    }
    QString pageToast() const
    {
        // An empty result means either no toast or one with empty text; hasPageToast() tells the
        // two apart.
        auto *toast = qobject_cast<ToastBubble *>(TextToast::current(m_page));
        return toast ? toast->text() : QString();
    }
    bool hasPageToast() const { return TextToast::current(m_page) != nullptr; }

    // Kept by the fixture as well, so tests can rescript the fake and read its counters while the
    // flows use it. Declared before the registrar and the window, so it is destroyed after them.
    std::shared_ptr<FakePermissionService> m_service = std::make_shared<FakePermissionService>();
    PluginRegistrar m_registrar;
    std::unique_ptr<QWidget> m_window;
    // These three are plain pointers into the widget tree under m_window and are not deleted here.
    // They must not be used after the window is reset.
    Navigator *m_root = nullptr;
    QWidget *m_page = nullptr;
    QPushButton *m_button = nullptr;
    int m_calls = 0;
    // Gives a flow a callback that only counts. The total carries over between rounds of one test,
    // so later checks expect the running sum unless m_calls is reset.
    PermissionApplyUtils::Callback counter()
    {
        return [this] { ++m_calls; };
    }
};

} // namespace

// Covers the statuses that are settled by the first check alone. Denied is absent from the table
// because it opens the dialog, which the later tests cover.
TEST_F(PermissionFlowsTest, ImmediateAnswersOfTheSinglePermissionFlows)
{
    using Flow = QCoro::Task<bool> (*)(QWidget *, PermissionApplyUtils::Callback);
    // `kind` is the one permission scripted for the row and the rest count as granted. In "all
    // three, camera limited", for example, storage and microphone are granted, yet the flow still
    // gives false.
    const struct {
        const char *name;
        Flow flow;
        Kind kind;
        Status status;
        bool result;
        QString toast;
    } cases[] = {
        {"camera granted", &PermissionApplyUtils::camera, Kind::Camera, Status::Granted, true, ""},
        {"camera forever", &PermissionApplyUtils::camera, Kind::Camera, Status::PermanentlyDenied, false,
         "相机权限被永久拒绝，请前往设置开启"},
        {"camera restricted", &PermissionApplyUtils::camera, Kind::Camera, Status::Restricted, false,
         "相机权限被拒绝"},
        {"location granted", &PermissionApplyUtils::location, Kind::Location, Status::Granted, true, ""},
        {"location forever", &PermissionApplyUtils::location, Kind::Location, Status::PermanentlyDenied,
         false, "权限被永久拒绝，请前往设置开启"},
        {"location restricted", &PermissionApplyUtils::location, Kind::Location, Status::Restricted, false,
         "权限被拒绝"},
        {"storage granted", &PermissionApplyUtils::storage, Kind::Storage, Status::Granted, true, ""},
        {"storage forever", &PermissionApplyUtils::storage, Kind::Storage, Status::PermanentlyDenied, false,
         "权限被永久拒绝，请前往设置开启"},
        {"storage restricted", &PermissionApplyUtils::storage, Kind::Storage, Status::Restricted, false,
         "权限被拒绝"},
        // Limited and provisional are no access, but nothing to report either.
        {"camera limited", &PermissionApplyUtils::camera, Kind::Camera, Status::Limited, false, ""},
        {"camera provisional", &PermissionApplyUtils::camera, Kind::Camera, Status::Provisional, false, ""},
        {"location limited", &PermissionApplyUtils::location, Kind::Location, Status::Limited, false, ""},
        {"location provisional", &PermissionApplyUtils::location, Kind::Location, Status::Provisional, false,
         ""},
        {"storage limited", &PermissionApplyUtils::storage, Kind::Storage, Status::Limited, false, ""},
        {"storage provisional", &PermissionApplyUtils::storage, Kind::Storage, Status::Provisional, false,
         ""},
        {"all three, camera limited", &PermissionApplyUtils::cameraAndAudioAndStorage, Kind::Camera,
         Status::Limited, false, ""},
        {"all three, microphone provisional", &PermissionApplyUtils::cameraAndAudioAndStorage,
         Kind::Microphone, Status::Provisional, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_calls = 0;
        // Assigning the whole map also drops the previous row's kind, which thereby goes back to
        // granted.
        m_service->status = {{c.kind, c.status}};
        m_service->requests.clear();
        // A toast from the row before is still showing because of the long display time, and would
        // be read as this row's result.
        if (auto *old = TextToast::current(m_page))
            delete old;
        EXPECT_EQ(run(c.flow(m_button, counter())), c.result);
        // The callback runs exactly when the flow reports true, and no more than once.
        EXPECT_EQ(m_calls, c.result ? 1 : 0);
        EXPECT_EQ(pageToast(), c.toast);
        EXPECT_EQ(dialogOn(m_root), nullptr);
        EXPECT_TRUE(m_service->requests.empty()); // nothing is asked of the system without the dialog
    }
}

// The flow gives false although the user may still agree: it does not wait for the dialog. With
// Denied scripted and Granted as the answer, the sequence is check, dialog, false, confirm, one
// request, callback.
TEST_F(PermissionFlowsTest, CameraDeniedOpensTheDialogAndConfirmRunsTheRequest)
{
    m_service->status = {{Kind::Camera, Status::Denied}};
    m_service->requestAnswer = {{Kind::Camera, Status::Granted}};
    EXPECT_FALSE(run(PermissionApplyUtils::camera(m_button, counter())));
    PermissionExplainDialog *dialog = dialogOn(m_root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("权限申请"));
    EXPECT_EQ(dialog->text(), QStringLiteral("相机权限申请:用于扫描二维码."));
    EXPECT_EQ(dialog->cancelButton()->text(), S::current()->cancel());
    EXPECT_EQ(dialog->confirmButton()->text(), S::current()->sure());
    EXPECT_EQ(m_calls, 0);

    // Modal: Escape and a tap on the barrier leave it open.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The point (2, 2) is in the corner of the dialog's host widget, away from the dialog itself,
    // so the click lands on the barrier.
    QTest::mouseClick(m_root->hostOf(dialog), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(dialogOn(m_root), dialog);

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until([&] { return m_calls == 1; }, 5000));
    EXPECT_EQ(m_service->requests[Kind::Camera], 1);
    // Waited for separately, because the callback having run does not say that the dialog is
    // already gone.
    EXPECT_TRUE(test_wait::until([&] { return dialogOn(m_root) == nullptr; }, 5000));
    EXPECT_FALSE(hasPageToast());
}

// Here the first check is always Denied, so the dialog opens, and the toast depends on what the
// request answers. A plain refusal and a restricted one share a text; a permanent refusal points
// to the settings.
TEST_F(PermissionFlowsTest, RefusedRequestsAfterConfirmToastByAnswer)
{
    const struct {
        const char *name;
        QCoro::Task<bool> (*flow)(QWidget *, PermissionApplyUtils::Callback);
        Kind kind;
        Status answer;
        QString toast;
    } cases[] = {
        {"camera forever", &PermissionApplyUtils::camera, Kind::Camera, Status::PermanentlyDenied,
         "相机权限被永久拒绝，请前往设置开启"},
        {"camera denied", &PermissionApplyUtils::camera, Kind::Camera, Status::Denied, "相机权限被拒绝"},
        {"camera restricted", &PermissionApplyUtils::camera, Kind::Camera, Status::Restricted,
         "相机权限被拒绝"},
        {"location forever", &PermissionApplyUtils::location, Kind::Location, Status::PermanentlyDenied,
         "权限被永久拒绝，请前往设置开启"},
        {"location denied", &PermissionApplyUtils::location, Kind::Location, Status::Denied, "权限被拒绝"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_calls = 0;
        // Must go before the new round, or the wait for a toast below would succeed at once on the
        // old one.
        if (auto *old = TextToast::current(m_page))
            delete old;
        // Set again for each row, since the previous request wrote its own answer into the status
        // map.
        m_service->status = {{c.kind, Status::Denied}};
        m_service->requestAnswer = {{c.kind, c.answer}};
        EXPECT_FALSE(run(c.flow(m_button, counter())));
        PermissionExplainDialog *dialog = dialogOn(m_root);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(test_wait::until([&] { return hasPageToast(); }, 5000));
        EXPECT_EQ(pageToast(), c.toast);
        EXPECT_EQ(m_calls, 0);
        // The next row looks for its dialog at the top of the same navigator, so this one has to
        // be gone first.
        EXPECT_TRUE(test_wait::until([&] { return dialogOn(m_root) == nullptr; }, 5000));
    }
}

TEST_F(PermissionFlowsTest, CancelClosesTheDialogWithoutToastOrCallback)
{
    m_service->status = {{Kind::Location, Status::Denied}};
    EXPECT_FALSE(run(PermissionApplyUtils::location(m_button, counter())));
    PermissionExplainDialog *dialog = dialogOn(m_root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("定位权限申请:用于获取用户位置信息或查找附近."));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until([&] { return dialogOn(m_root) == nullptr; }, 5000));
    // Gives events already queued a chance to run, so that a late toast or callback would show up
    // in the checks that follow.
    QCoreApplication::processEvents();
    EXPECT_FALSE(hasPageToast());
    EXPECT_EQ(m_calls, 0);
    EXPECT_TRUE(m_service->requests.empty());
}

// Started with captureTask() instead of run(), because the test has to click in the dialog while
// the flow is still suspended. The outcome object then shows whether the flow has finished and
// with what value.
TEST_F(PermissionFlowsTest, StorageWaitsForTheDialogAndReadsTheStatusAgain)
{
    // "取消": read again, still denied, refused toast, false.
    m_service->status = {{Kind::Storage, Status::Denied}};
    auto cancelled = std::make_shared<foundations_test::TaskOutcome<bool>>();
    foundations_test::captureTask(PermissionApplyUtils::storage(m_button, counter()), cancelled);
    ASSERT_TRUE(test_wait::until([&] { return dialogOn(m_root) != nullptr; }, 5000));
    EXPECT_FALSE(cancelled->done); // this flow awaits its dialog
    EXPECT_EQ(dialogOn(m_root)->text(), QStringLiteral("存储权限申请:用于访问手机相册."));
    QTest::mouseClick(dialogOn(m_root)->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return cancelled->done; }, 5000));
    EXPECT_EQ(cancelled->value, false);
    // One check before the dialog and one after it. Cancelling leaves the status Denied, so the
    // second check leads to the toast.
    EXPECT_EQ(m_service->checks[Kind::Storage], 2);
    EXPECT_EQ(pageToast(), QStringLiteral("权限被拒绝"));
    EXPECT_EQ(m_calls, 0);

    // "确定" and the system grants: the dialog closes after the answer, the callback runs, true.
    delete TextToast::current(m_page);
    m_service->status = {{Kind::Storage, Status::Denied}};
    // The request triggered by the confirm button turns the stored status into Granted, so the
    // second read lets the flow run the callback and give true.
    m_service->requestAnswer = {{Kind::Storage, Status::Granted}};
    auto granted = std::make_shared<foundations_test::TaskOutcome<bool>>();
    foundations_test::captureTask(PermissionApplyUtils::storage(m_button, counter()), granted);
    ASSERT_TRUE(test_wait::until([&] { return dialogOn(m_root) != nullptr; }, 5000));
    QTest::mouseClick(dialogOn(m_root)->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return granted->done; }, 5000));
    EXPECT_EQ(granted->value, true);
    EXPECT_EQ(m_calls, 1);
    EXPECT_FALSE(hasPageToast());
    // Needs no wait, unlike in the camera test: the flow finishes only after its dialog has
    // closed.
    EXPECT_EQ(dialogOn(m_root), nullptr);
}

// With mixed statuses, a denied kind opens the dialog while a permanently denied one raises the
// toast in the same run. Later rounds reuse the page and let m_calls add up.
TEST_F(PermissionFlowsTest, CameraAudioStorageCanShowDialogAndToastTogether)
{
    m_service->status = {{Kind::Camera, Status::Denied},
                         {Kind::Storage, Status::Granted},
                         {Kind::Microphone, Status::PermanentlyDenied}};
    EXPECT_FALSE(run(PermissionApplyUtils::cameraAndAudioAndStorage(m_button, counter())));
    PermissionExplainDialog *dialog = dialogOn(m_root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(),
              QStringLiteral("拍摄和录音权限：用于拍照或录视频；\n 存储权限：用了存储拍的照片或视频;"));
    EXPECT_EQ(pageToast(), QStringLiteral("权限被拒绝"));
    EXPECT_EQ(m_calls, 0);

    // Confirm: the microphone stays refused, so the request round ends in the toast, without the callback.
    delete TextToast::current(m_page);
    // The microphone has no scripted answer, so its request repeats PermanentlyDenied. That one
    // refusal is enough to hold back the callback although the other two are granted.
    m_service->requestAnswer = {{Kind::Camera, Status::Granted}, {Kind::Storage, Status::Granted}};
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until([&] { return hasPageToast(); }, 5000));
    EXPECT_EQ(pageToast(), QStringLiteral("权限被拒绝"));
    EXPECT_EQ(m_calls, 0);
    EXPECT_EQ(m_service->requests[Kind::Camera], 1);
    // Storage was granted from the start and is requested all the same: confirming asks for all
    // three kinds.
    EXPECT_EQ(m_service->requests[Kind::Storage], 1);
    EXPECT_EQ(m_service->requests[Kind::Microphone], 1);

    // All three granted: callback at once, true, nothing shown.
    delete TextToast::current(m_page);
    // An empty map makes each kind count as granted.
    m_service->status = {};
    EXPECT_TRUE(run(PermissionApplyUtils::cameraAndAudioAndStorage(m_button, counter())));
    EXPECT_EQ(m_calls, 1);
    EXPECT_FALSE(hasPageToast());

    // Denied ones granted after confirm: the callback runs.
    m_service->status = {{Kind::Camera, Status::Denied}, {Kind::Microphone, Status::Denied}};
    m_service->requestAnswer = {{Kind::Camera, Status::Granted}, {Kind::Microphone, Status::Granted}};
    EXPECT_FALSE(run(PermissionApplyUtils::cameraAndAudioAndStorage(m_button, counter())));
    ASSERT_TRUE(test_wait::until([&] { return dialogOn(m_root) != nullptr; }, 5000));
    QTest::mouseClick(dialogOn(m_root)->confirmButton(), Qt::LeftButton);
    // Two in total: one from the round where all were granted and one from this confirmation.
    EXPECT_TRUE(test_wait::until([&] { return m_calls == 2; }, 5000));
    EXPECT_FALSE(hasPageToast());
}

// This flow succeeds without reading a status. Even with the camera denied and the microphone
// permanently denied, the callback runs and the result is true.
TEST_F(PermissionFlowsTest, CameraAndMicAsksNothing)
{
    m_service->status = {{Kind::Camera, Status::Denied}, {Kind::Microphone, Status::PermanentlyDenied}};
    EXPECT_TRUE(run(PermissionApplyUtils::cameraAndMic(m_button, counter())));
    EXPECT_EQ(m_calls, 1);
    EXPECT_TRUE(m_service->checks.empty());
    EXPECT_EQ(dialogOn(m_root), nullptr);
    EXPECT_FALSE(hasPageToast());
}

// The overlay flow takes no widget, so its dialog goes to the root navigator and its messages to
// IMToast instead of the page. The rounds run in one window, and both the toast and the call count
// carry over.
TEST_F(PermissionFlowsTest, OverlayUsesTheRootNavigatorAndTheAppToast)
{
    m_service->status = {{Kind::Overlay, Status::Denied}};
    m_service->requestAnswer = {{Kind::Overlay, Status::Denied}};
    EXPECT_FALSE(run(PermissionApplyUtils::overlay(counter())));
    PermissionExplainDialog *dialog = dialogOn(m_root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), S::current()->permission_overlay_explain());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until([&] { return IMToast::currentToast() != nullptr; }, 5000));
    EXPECT_EQ(IMToast::currentText(), QStringLiteral("权限被拒绝"));
    EXPECT_EQ(dialogOn(m_root), nullptr);
    // Depth 1 is the fixture's page alone; a lower value would mean that closing the dialog had
    // also popped the page.
    EXPECT_EQ(m_root->depth(), 1); // only the dialog was closed
    EXPECT_EQ(m_calls, 0);

    m_service->status = {{Kind::Overlay, Status::PermanentlyDenied}};
    // The earlier toast has the same text as the one expected next, so without this the wait below
    // would pass even if no new toast came.
    IMToast::showError(QString()); // replace the previous toast with an empty one
    EXPECT_FALSE(run(PermissionApplyUtils::overlay(counter())));
    EXPECT_TRUE(
        test_wait::until([&] { return IMToast::currentText() == QStringLiteral("权限被拒绝"); }, 5000));
    EXPECT_EQ(dialogOn(m_root), nullptr);

    m_service->status = {{Kind::Overlay, Status::Denied}};
    m_service->requestAnswer = {{Kind::Overlay, Status::Granted}};
    EXPECT_FALSE(run(PermissionApplyUtils::overlay(counter())));
    ASSERT_NE(dialogOn(m_root), nullptr);
    QTest::mouseClick(dialogOn(m_root)->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until([&] { return m_calls == 1; }, 5000));

    m_service->status = {{Kind::Overlay, Status::Granted}};
    EXPECT_TRUE(run(PermissionApplyUtils::overlay(counter())));
    // One call from the confirmed request above plus this direct one.
    EXPECT_EQ(m_calls, 2);

    // Limited and provisional: no dialog, no toast, no callback.
    for (const Status status : {Status::Limited, Status::Provisional}) {
        // Starts from an empty text, so any message the flow raised would be visible in
        // currentText().
        IMToast::showError(QString());
        m_service->status = {{Kind::Overlay, status}};
        EXPECT_FALSE(run(PermissionApplyUtils::overlay(counter())));
        // Nothing is expected to happen, so there is no condition to wait for; pending work is run
        // off before the absence is checked.
        test_wait::drain();
        EXPECT_EQ(dialogOn(m_root), nullptr);
        EXPECT_EQ(IMToast::currentText(), QString());
        EXPECT_EQ(m_calls, 2);
    }
}

// The same flow is started from two widgets of one page. The button inside the marked pane must
// get its dialog on the pane's navigator, the one beside it on the root navigator.
TEST_F(PermissionFlowsTest, DialogFromTheDetailPaneCoversOnlyThatPane)
{
    app_wiring::install(); // the workspace tells the flows where its detail pane is
    // A two-pane page: the detail pane holds its own navigator with a page of its own.
    auto *shell = new QWidget;
    auto *row = new QHBoxLayout(shell);
    auto *list = new QPushButton(QStringLiteral("list"), shell);
    auto *pane = new QWidget(shell);
    // The mark is what separates the two sides: the button nested inside this pane counts as
    // detail context, its sibling list does not.
    desktop_workspace::markDetailPane(pane);
    auto *paneLayout = new QVBoxLayout(pane);
    auto *paneNav = new Navigator(pane);
    paneLayout->addWidget(paneNav);
    row->addWidget(list);
    row->addWidget(pane);
    auto *panePage = new QWidget;
    auto *paneButton = new QPushButton(QStringLiteral("chat feature"), panePage);
    paneNav->pushPage(panePage, Navigator::Transition::none);
    m_root->pushPage(shell, Navigator::Transition::none);
    QCoreApplication::processEvents();

    EXPECT_TRUE(desktop_workspace::isDesktopDetailContext(paneButton));
    EXPECT_FALSE(desktop_workspace::isDesktopDetailContext(list));

    m_service->status = {{Kind::Camera, Status::Denied}};
    EXPECT_FALSE(run(PermissionApplyUtils::camera(paneButton, counter())));
    EXPECT_NE(dialogOn(paneNav), nullptr);
    EXPECT_EQ(dialogOn(m_root), nullptr);
    // Closed before the second half, so that a dialog found on the pane afterwards could only come
    // from the list button.
    QTest::mouseClick(dialogOn(paneNav)->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until([&] { return dialogOn(paneNav) == nullptr; }, 5000));

    // The status is still Denied, since cancelling made no request, so the same flow opens a
    // dialog again.
    EXPECT_FALSE(run(PermissionApplyUtils::camera(list, counter())));
    EXPECT_NE(dialogOn(m_root), nullptr);
    EXPECT_EQ(dialogOn(paneNav), nullptr);
}

// A null service is handled as a refusal: the camera flow shows its ordinary refused text, opens
// no dialog and leaves the callback alone.
TEST_F(PermissionFlowsTest, WithoutAPermissionServiceNothingIsGranted)
{
    // Replaces the provider set in SetUp, so the registered fake is not consulted; TearDown clears
    // this one too.
    PermissionApplyUtils::serviceProvider = [] { return static_cast<PermissionService *>(nullptr); };
    EXPECT_FALSE(run(PermissionApplyUtils::camera(m_button, counter())));
    EXPECT_EQ(pageToast(), QStringLiteral("相机权限被拒绝"));
    EXPECT_EQ(m_calls, 0);
    EXPECT_EQ(dialogOn(m_root), nullptr);
}

} // namespace permission_flows_test
