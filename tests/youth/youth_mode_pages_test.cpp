/*
 * Drives the youth mode's page, dialogs, feature gate and window lock through simulated input in a
 * small copy of the app's frame. The fixture keeps the preferences in a temporary folder and takes
 * over both clocks, so usage grows only when a test advances the time. mount() puts a page into
 * the root navigator beneath the guard, and the state set by storeState() or enable() decides when
 * the guard lays its lock panel over it. The service is one shared instance that outlives a
 * window, so it is reset after each test and before a test loads a second state.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/app_wiring.h"
#include "app/components/overlay_host.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/utils/app_clock.h"
#include "app/utils/im_toast.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/locale_tool.h"
#include "app/utils/snack_bar.h"
#include "app/utils/sp_util.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/widget/grid_menu_layout.h"
#include "app/views/chat/widget/menu_item_widget.h"
#include "app/views/chat/widget/popup_menu.h"
#include "app/views/my/set/setting.h"
#include "app/views/my/set/youth_mode_dialog.h"
#include "app/views/my/set/youth_mode_guard.h"
#include "app/views/my/set/youth_mode_locked_panel.h"
#include "app/views/my/set/youth_mode_pin_field.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/my/set/youth_mode_view.h"
#include "l10n/s.h"
#include "tests/support/diagnostics_log.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace youth_mode_pages_test {

using namespace std::chrono_literals;

namespace {

// Every clock setting in these tests falls on this day, so usage stored under its date key counts
// as today's.
const QDate kPagesDay(2024, 3, 7);

// Stands for the chat beneath the lock: it counts what reaches it.
class FakeChat : public QWidget {
public:
    // The tall content is far higher than the test window, so there is always something to scroll:
    // a wheel turn that gets through moves the bar away from 0. The filter sits on the composer
    // alone, so a key is counted only when the composer receives it.
    FakeChat()
    {
        auto *column = new QVBoxLayout(this);
        composer = new QPlainTextEdit(this);
        composer->setObjectName(QStringLiteral("fakeComposer"));
        send = new QPushButton(QStringLiteral("发送"), this);
        scroll = new QScrollArea(this);
        auto *tall = new QWidget;
        tall->setFixedSize(200, 5000);
        scroll->setWidget(tall);
        column->addWidget(composer);
        column->addWidget(send);
        column->addWidget(scroll, 1);
        QObject::connect(send, &QPushButton::clicked, send, [this] { ++sends; });
        composer->installEventFilter(this);
    }

    // Counts the key press and lets the event go on, so the composer still behaves like a normal
    // editor.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }

    QPlainTextEdit *composer = nullptr;
    QPushButton *send = nullptr;
    QScrollArea *scroll = nullptr;
    int sends = 0;
    int keys = 0;
};

// Gives each test its own preference file, a secure store in memory and a clock that stands at
// 15:00, outside the rest period. The helpers come in two kinds: click() and type() address a
// widget directly, while clickAt(), wheelAt() and key() go through the window and so show what the
// lock holds back.
class YouthModePagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_wiring::install();
        S::load(LocaleTool::instance().locale());
        // Without transitions a pushed or closed route has its final place at once, which lets the
        // tests read the depth and the top widget straight after a click.
        Navigator::setTransitionDurationMs(0);
        prefsPath = dir.filePath(QStringLiteral("prefs.ini"));
        SpUtil::resetForTest(prefsPath, std::make_unique<InMemorySecureStore>());
        // Both clocks are taken over before a test creates a page or turns the mode on, so
        // counting starts from a known time. Advancing the UI clock moves the app clock along: ten
        // seconds after 21:59:50 it is 22:00.
        ui_clock::setManual(true);
        app_clock::fix(QDateTime(kPagesDay, QTime(15, 0)));
    }
    void TearDown() override
    {
        // The toast still points to the overlay host inside the window, so it has to let go before
        // the window is destroyed. The service is reset last, when no guard or page is left to
        // react to it.
        IMToast::setOverlayHost(nullptr);
        window.reset();
        YouthModeService::instance().resetForTest();
        // The hook is static. Left in place, it would delay the store access of the next test,
        // whose clock nobody advances for it.
        YouthModeService::storeRoundTripForTest = {};
    }

    // The app's frame as the root builds it: overlay host, the guard, the root navigator with `page`.
    void mount(QWidget *page)
    {
        // A second call within one test, as in the cancel test, replaces the window and destroys
        // the earlier one with its page. Pointers a test took from the first window are then
        // invalid.
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new OverlayHost;
        layout->addWidget(host);
        root = new Navigator;
        root->setRoot(true);
        // The guard wraps the whole root navigator, so its lock covers pages and root dialogs
        // alike. The overlay host lies outside the guard.
        guard = new YouthModeGuard(root);
        host->setContent(guard);
        IMToast::setOverlayHost(host);
        root->pushPage(page, Navigator::Transition::none);
        window->resize(1000, 700);
        window->show();
        // Keys sent through the window go to its focus widget, which requires the window to be
        // active, and that may take the platform a moment.
        QApplication::setActiveWindow(window.get());
        test_wait::until([&] { return window->isActiveWindow(); }, 2000);
        test_wait::drain(2);
    }

    static YouthModeService &service() { return YouthModeService::instance(); }

    // Writes the state as an earlier run would have left it, always with the PIN 1234 and under
    // today's date, and then lets the service read it. A service that has already loaded must be
    // reset first, as the cancel test does.
    void storeState(bool on, qint64 seconds)
    {
        QSettings &store = SpUtil::store();
        store.setValue(QStringLiteral("youthModeEnabled"), on);
        store.setValue(QStringLiteral("youthModePinHash"),
                       YouthModeService::_hashPin(QStringLiteral("1234")));
        store.setValue(QStringLiteral("youthModeUsageDate"), YouthModeService::_dateKey(app_clock::now()));
        store.setValue(QStringLiteral("youthModeUsageSeconds"), seconds);
        foundations_test::run(service().initialize());
    }

    // Answers null when the top widget is of another type, so the same call tells whether a dialog
    // or page is there at all.
    template <class T> T *top(Navigator *nav) const { return qobject_cast<T *>(nav->topWidget()); }

    // Empties the field first and then sends the text key by key, so each character meets the
    // field's input rule by itself, as with a real keyboard.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // The event goes straight to the widget, even if something covers it. To test what a cover
    // holds back, use clickAt().
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }

    // A click, wheel turn or key as the window system delivers it: to whatever is at that point / has focus.
    void clickAt(QWidget *target)
    {
        // The position is in window coordinates and the event goes to the native window, so Qt
        // looks for the widget at that point. The window must have been shown, or it has no native
        // handle.
        const QPoint pos = target->mapTo(window.get(), target->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, pos);
    }
    void wheelAt(QWidget *target)
    {
        const QPointF pos = target->mapTo(window.get(), target->rect().center());
        // A wheel notch is 120 units, so -360 is three notches down.
        QWheelEvent wheel(pos, window->mapToGlobal(pos), QPoint(), QPoint(0, -360), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window->windowHandle(), &wheel);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), k, modifiers);
    }

    YouthModeView *openView()
    {
        auto *view = new YouthModeView;
        mount(view);
        return view;
    }

    // Looks for the dialog right after the click, on the given navigator or else on the root. If
    // it is not there, the expectation fails but the test goes on, so callers have to check the
    // pointer before using it.
    YouthModeDialog *pressMainButton(YouthModeView *view, Navigator *nav = nullptr)
    {
        click(view->mainButton());
        auto *dialog = top<YouthModeDialog>(nav ? nav : root);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    QTemporaryDir dir;
    QString prefsPath;
    std::unique_ptr<QWidget> window;
    // Null until mount() sets them; another mount() points them at the parts of the new window.
    OverlayHost *host = nullptr;
    Navigator *root = nullptr;
    YouthModeGuard *guard = nullptr;
};

} // namespace

// With the mode off the gate answers yes at once and shows nothing. With it on, the gate refuses
// whatever the hour, and the answer comes only when the user has closed the dialog.
TEST_F(YouthModePagesTest, TheFeatureGateRefusesWithADialogOnlyWhileTheModeIsOn)
{
    const QStringList labels = {QStringLiteral("发现、直播和动态推荐"),
                                S::current()->youth_feature_call(),
                                QStringLiteral("直播房间"),
                                S::current()->youth_feature_good_number(),
                                S::current()->youth_feature_coins(),
                                S::current()->youth_feature_wallet()};
    auto *page = new QLabel(QStringLiteral("page"));
    mount(page);
    for (const QString &label : labels) {
        EXPECT_TRUE(foundations_test::run(service().allowFeature(page, label))) << label.toStdString();
        EXPECT_EQ(root->depth(), 1) << "no dialog with the mode off";
    }

    foundations_test::run(service().enable(QStringLiteral("1234")));
    // One hour lies in the rest period and one outside it, and each closes the dialog in another
    // way: by its button or by a click beside it.
    const struct {
        QTime at;
        bool byBarrier;
    } cases[] = {{QTime(3, 0), false}, {QTime(15, 0), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at.toString().toStdString());
        app_clock::fix(QDateTime(kPagesDay, c.at));
        std::optional<bool> answer;
        // The coroutine reaches its captures through the closure and is suspended while the dialog
        // is open, so `ask` and `answer` have to live until it has finished. Waiting for the
        // answer further down, in the same scope, sees to that.
        auto ask = [&]() -> QCoro::Task<void> {
            auto gate =
                service().allowFeature(page, S::current()->youth_feature_call()); // docs/coroutines.md
            answer = co_await std::move(gate);
        };
        // A QCoro task runs at once up to its first suspension, and the service has already
        // loaded, so the dialog can be looked up without waiting.
        auto asking = ask();
        auto *dialog = top<YouthModeDialog>(root);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), S::current()->youth_mode_title());
        const auto texts = dialog->findChildren<QLabel *>(QStringLiteral("youthModeDialogText"));
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts.at(0)->text(), S::current()->youth_refusal(S::current()->youth_feature_call()));
        ASSERT_EQ(dialog->actions().size(), 1);
        EXPECT_EQ(dialog->actions().at(0)->text(), S::current()->dynamics_info_i_know());
        EXPECT_FALSE(answer.has_value()) << "the answer waits for the dialog";
        // The point (5, 5) of the host lies in the corner outside the dialog's box. This dialog
        // may be dismissed there, unlike the one that sets a PIN.
        if (c.byBarrier)
            QTest::mouseClick(root->hostOf(dialog), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        else
            click(dialog->actions().at(0));
        ASSERT_TRUE(test_wait::until([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
        EXPECT_EQ(root->depth(), 1);
    }
}

TEST_F(YouthModePagesTest, TheGateAsksInTheDetailPaneAndNotForAContextThatIsGone)
{
    foundations_test::run(service().enable(QStringLiteral("1234")));
    auto *frame = new QWidget;
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    auto *list = new QLabel(QStringLiteral("list"));
    auto *pane = new QWidget;
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    auto *paneNav = new Navigator(pane);
    paneLayout->addWidget(paneNav);
    // The mark is what makes this plain widget count as a detail pane. The dialog then goes to the
    // navigator inside it and leaves the list beside it usable.
    desktop_workspace::markDetailPane(pane);
    row->addWidget(list, 1);
    row->addWidget(pane, 2);
    auto *inPane = new QLabel(QStringLiteral("wallet"));
    paneNav->pushPage(inPane, Navigator::Transition::none);
    mount(frame);

    std::optional<bool> answer;
    auto ask = [&]() -> QCoro::Task<void> {
        auto gate =
            service().allowFeature(inPane, S::current()->youth_feature_wallet()); // docs/coroutines.md
        answer = co_await std::move(gate);
    };
    auto asking = ask();
    auto *dialog = top<YouthModeDialog>(paneNav);
    ASSERT_NE(dialog, nullptr) << "on the pane's navigator";
    EXPECT_EQ(root->depth(), 1) << "not on the root";
    EXPECT_EQ(paneNav->hostOf(dialog)->geometry(), paneNav->rect()) << "it covers the pane only";
    EXPECT_LT(paneNav->width(), root->width());
    click(dialog->actions().at(0));
    ASSERT_TRUE(test_wait::until([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);

    // The state is still loading when the page goes: no dialog, refused.
    service().resetForTest();
    // The hook makes the store take five seconds of the manual clock. The gate therefore stays
    // suspended in loading until the test advances the time, which leaves room to remove the page
    // in between.
    YouthModeService::storeRoundTripForTest = [] { return ui_clock::sleep(5s); };
    auto *gone = new QLabel(QStringLiteral("gone"));
    root->pushPage(gone, Navigator::Transition::none);
    answer.reset();
    auto askGone = [&]() -> QCoro::Task<void> {
        auto gate = service().allowFeature(gone, QStringLiteral("直播房间")); // docs/coroutines.md
        answer = co_await std::move(gate);
    };
    auto askingGone = askGone();
    // The order matters: the page has to be gone before the clock moves on, so that the gate comes
    // back from loading and finds its context missing.
    root->removeRoute(gone);
    test_wait::drain(2);
    ui_clock::advance(5s);
    ASSERT_TRUE(test_wait::until([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    // The state did load, and the mode is on. Without a page to show the refusal on, the gate
    // still answers no.
    EXPECT_TRUE(service().enabled());
    EXPECT_EQ(root->depth(), 1) << "no dialog";
    EXPECT_FALSE(foundations_test::run(service().allowFeature(nullptr, QStringLiteral("直播房间"))));
}

TEST_F(YouthModePagesTest, PinFieldsTakeFourAsciiDigitsAndHideThem)
{
    auto *view = openView();
    YouthModeDialog *dialog = pressMainButton(view);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->pinFields().size(), 2);
    const struct {
        const char *typed;
        const char *kept;
    } cases[] = {{"abcd", ""}, {"1a2b3c", "123"}, {"123456", "1234"}, {"12 34", "1234"}};
    for (YouthModePinField *field : dialog->pinFields()) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        // Typed characters are judged one at a time: from "1a2b3c" the letters fall out and 123
        // stays, and from "123456" the last two no longer fit.
        for (const auto &c : cases) {
            type(field, QString::fromUtf8(c.typed));
            EXPECT_EQ(field->text(), QString::fromLatin1(c.kept)) << c.typed;
        }
    }
    // Pasted text goes through the same rule.
    YouthModePinField *first = dialog->pinFields().at(0);
    // The loop left 1234 in the field. It has to be empty here, or the comparisons with an empty
    // text would fail for that reason alone.
    first->clear();
    // An insertion is taken or refused as a whole, so "12ab" leaves nothing, not even the 12. The
    // other two are four digits each in Arabic-Indic and full-width form, which Unicode counts as
    // digits but the field does not accept.
    for (const QString &pasted :
         {QStringLiteral("12ab"), QStringLiteral("١٢٣٤"), QStringLiteral("１２３４")}) {
        first->insert(pasted);
        EXPECT_EQ(first->text(), QString()) << pasted.toStdString();
    }
}

TEST_F(YouthModePagesTest, TurningTheModeOnAsANewGuardianWould)
{
    auto *view = openView();
    EXPECT_EQ(view->headline()->text(), S::current()->youth_mode_pitch());
    EXPECT_EQ(view->status()->text(), S::current()->youth_mode_on_effect());
    EXPECT_EQ(view->mainButton()->text(), S::current()->youth_mode_enable());
    EXPECT_EQ(view->mainButton()->height(), 48);
    YouthModeDialog *dialog = pressMainButton(view);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), S::current()->youth_pin_set_title());
    EXPECT_EQ(dialog->pinFields().at(0)->placeholderText(), S::current()->youth_pin_hint());
    EXPECT_EQ(dialog->pinFields().at(1)->placeholderText(), S::current()->youth_pin_again());
    QTest::mouseClick(root->hostOf(dialog), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(top<YouthModeDialog>(root), dialog) << "a click outside does not close it";

    // In the first case both entries agree but are one digit short, so the length is what is
    // refused. The second has two complete PINs that differ in the last digit.
    const struct {
        const char *first;
        const char *second;
        QString error;
    } refused[] = {{"123", "123", S::current()->youth_pin_digits_hint()},
                   {"1234", "1235", S::current()->youth_pin_mismatch()},
                   {"", "", S::current()->youth_pin_digits_hint()}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.first);
        type(dialog->pinFields().at(0), QString::fromLatin1(c.first));
        type(dialog->pinFields().at(1), QString::fromLatin1(c.second));
        click(dialog->action(S::current()->youth_enable()));
        test_wait::drain();
        EXPECT_EQ(top<YouthModeDialog>(root), dialog);
        EXPECT_EQ(dialog->error(), c.error);
        EXPECT_TRUE(dialog->errorLabel()->isVisible());
        EXPECT_FALSE(service().enabled());
        // A refused attempt must not leave a PIN hash in the store either.
        EXPECT_FALSE(SpUtil::store().contains(QStringLiteral("youthModePinHash")));
    }

    // Set up only now, so the count covers the attempt that succeeds. The signal's argument is
    // true when the dialog changed the mode and false after a cancel.
    QSignalSpy closed(view, &YouthModeView::dialogClosed);
    type(dialog->pinFields().at(0), QStringLiteral("1234"));
    type(dialog->pinFields().at(1), QStringLiteral("1234"));
    click(dialog->action(S::current()->youth_enable()));
    ASSERT_TRUE(test_wait::until([&] { return closed.count() == 1; }));
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    EXPECT_EQ(root->depth(), 1) << "the dialog closed";
    EXPECT_TRUE(service().enabled());
    EXPECT_TRUE(service().verifyPin(QStringLiteral("1234")));
    EXPECT_EQ(SnackBar::currentText(), S::current()->youth_mode_on());
    EXPECT_EQ(view->headline()->text(), S::current()->youth_mode_on());
    // The two numbers are the minutes used and the minutes left of the daily 120.
    EXPECT_EQ(view->status()->text(), S::current()->youth_usage_today(0, 120));
    EXPECT_EQ(view->mainButton()->text(), S::current()->youth_mode_disable());
    ui_clock::advance(3900ms);
    EXPECT_EQ(SnackBar::currentText(), S::current()->youth_mode_on());
    ui_clock::advance(100ms);
    EXPECT_EQ(SnackBar::currentText(), QString()) << "4 s on screen";
    // 3.9 s, 0.1 s and 57 s make 61 s since the mode was turned on. Usage is committed every 30 s,
    // so 60 s are counted by now and the status moves to 1 minute used and 119 left.
    ui_clock::advance(57s); // the second commit: 60 s
    EXPECT_EQ(view->status()->text(), S::current()->youth_usage_today(1, 119));
}

TEST_F(YouthModePagesTest, CancelInEitherDialogChangesNothing)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // The service would otherwise keep the state of the first round, and the values stored for
        // the second would not be read.
        service().resetForTest();
        storeState(on, 0);
        auto *view = openView();
        QSignalSpy closed(view, &YouthModeView::dialogClosed);
        YouthModeDialog *dialog = pressMainButton(view);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(),
                  on ? S::current()->youth_pin_verify_title() : S::current()->youth_pin_set_title());
        // Valid PINs are filled in, the right one in the dialog for turning off, so that pressing
        // cancel is the only reason why nothing changes.
        for (YouthModePinField *field : dialog->pinFields())
            type(field, QStringLiteral("1234"));
        click(dialog->action(S::current()->cancel()));
        ASSERT_TRUE(test_wait::until([&] { return closed.count() == 1; }));
        EXPECT_FALSE(closed.at(0).at(0).toBool());
        EXPECT_EQ(root->depth(), 1);
        // Both the service and the store are compared, as a change in just one of them would show
        // up only after a restart.
        EXPECT_EQ(service().enabled(), on);
        EXPECT_EQ(SpUtil::store().value(QStringLiteral("youthModeEnabled")).toBool(), on);
        EXPECT_EQ(SnackBar::currentText(), QString());
    }
}

// Turning the mode off asks for the PIN once and compares it with the stored one. A wrong entry
// stays in the field with the error below the same open dialog, and the second attempt is made
// there.
TEST_F(YouthModePagesTest, TurningTheModeOffNeedsTheGuardiansPin)
{
    storeState(true, 0);
    auto *view = openView();
    YouthModeDialog *dialog = pressMainButton(view);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->pinFields().size(), 1);
    EXPECT_EQ(dialog->pinFields().at(0)->placeholderText(), S::current()->youth_pin_enter());
    type(dialog->pinFields().at(0), QStringLiteral("4321"));
    click(dialog->action(S::current()->youth_disable()));
    test_wait::drain();
    EXPECT_EQ(top<YouthModeDialog>(root), dialog) << "a wrong PIN keeps it open";
    EXPECT_EQ(dialog->pinFields().at(0)->text(), QStringLiteral("4321"));
    EXPECT_EQ(dialog->error(), S::current()->youth_pin_wrong());
    EXPECT_TRUE(service().enabled());

    QSignalSpy closed(view, &YouthModeView::dialogClosed);
    type(dialog->pinFields().at(0), QStringLiteral("1234"));
    click(dialog->action(S::current()->youth_disable()));
    ASSERT_TRUE(test_wait::until([&] { return closed.count() == 1; }));
    EXPECT_FALSE(service().enabled());
    EXPECT_EQ(root->depth(), 1);
    EXPECT_EQ(SnackBar::currentText(), S::current()->youth_mode_off());
    EXPECT_EQ(view->headline()->text(), S::current()->youth_mode_pitch());
}

TEST_F(YouthModePagesTest, DialogsOfThePageOpenInTheDetailPane)
{
    auto *frame = new QWidget;
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    auto *pane = new QWidget;
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    auto *paneNav = new Navigator(pane);
    paneLayout->addWidget(paneNav);
    desktop_workspace::markDetailPane(pane);
    row->addWidget(new QLabel(QStringLiteral("menu")), 1);
    row->addWidget(pane, 2);
    auto *view = new YouthModeView;
    paneNav->pushPage(view, Navigator::Transition::none);
    mount(frame);
    // The dialog is looked up on the pane's navigator. Had it opened on the root, the helper would
    // return null here.
    YouthModeDialog *dialog = pressMainButton(view, paneNav);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(root->depth(), 1);
    click(dialog->action(S::current()->cancel()));
}

TEST_F(YouthModePagesTest, AFailingWriteLeavesTheDialogOpenWithoutAMessageAndIsReported)
{
    DesktopDiagnostics::instance().installErrorHandlers();
    auto *view = openView();
    // Loading is finished while the store still works, so the write made by the button is what
    // meets the broken store.
    foundations_test::run(service().initialize());
    YouthModeDialog *dialog = pressMainButton(view);
    ASSERT_NE(dialog, nullptr);
    // A folder takes the place of the preference file. QSettings cannot write its file there, so
    // saving fails on every platform without any change to permissions.
    const QString unwritable = dir.filePath(QStringLiteral("a-folder.ini"));
    ASSERT_TRUE(QDir().mkpath(unwritable));
    SpUtil::resetForTest(unwritable, std::make_unique<InMemorySecureStore>());
    // The count runs on across the process, so only the difference is meaningful: the failed write
    // must be reported exactly once.
    const int before = diagnostics_log::uncaughtErrors();
    type(dialog->pinFields().at(0), QStringLiteral("1234"));
    type(dialog->pinFields().at(1), QStringLiteral("1234"));
    click(dialog->action(S::current()->youth_enable()));
    test_wait::drain();
    EXPECT_EQ(top<YouthModeDialog>(root), dialog);
    EXPECT_EQ(dialog->error(), QString());
    EXPECT_TRUE(dialog->action(S::current()->youth_enable())->isEnabled()) << "it can be tried again";
    EXPECT_FALSE(service().enabled()) << "not on while the store does not say so";
    EXPECT_EQ(diagnostics_log::uncaughtErrors(), before + 1);
    EXPECT_EQ(SnackBar::currentText(), QString());

    // The store works again and the PINs are still in the fields, so a second press in the same
    // dialog is enough.
    SpUtil::resetForTest(prefsPath, std::make_unique<InMemorySecureStore>());
    click(dialog->action(S::current()->youth_enable()));
    ASSERT_TRUE(test_wait::until([&] { return root->depth() == 1; }));
    EXPECT_TRUE(service().enabled());
}

TEST_F(YouthModePagesTest, TheSettingsRowShowsTheStateAndOpensThePage)
{
    foundations_test::run(service().initialize());
    auto *setting = new Setting;
    mount(setting);
    EXPECT_EQ(setting->youthModeRow()->text(), S::current()->youth_mode_title());
    EXPECT_EQ(setting->youthModeValue()->text(), QString());
    // value(0) gives an empty list when there are no groups, which the next check catches before
    // last() is called on it.
    const QList<SettingRowData> firstCard = setting->groups().value(0);
    ASSERT_FALSE(firstCard.isEmpty());
    EXPECT_EQ(firstCard.last().sign, int(Setting::youthMode)) << "last of the first card";

    // The row is already on screen here, so this shows that it follows the service by itself, in
    // both directions.
    foundations_test::run(service().enable(QStringLiteral("1234")));
    EXPECT_EQ(setting->youthModeValue()->text(), S::current()->set_youth_on());
    ASSERT_TRUE(foundations_test::run(service().disable(QStringLiteral("1234"))));
    EXPECT_EQ(setting->youthModeValue()->text(), QString());

    click(setting->youthModeRow());
    ASSERT_TRUE(test_wait::until([&] { return top<YouthModeView>(root) != nullptr; }));
}

TEST_F(YouthModePagesTest, TheRestPeriodLocksTheWindowAtTheFirstCommitAfter22AndThePinLiftsIt)
{
    // The mode is turned on at 21:59:50, and commits come every 30 s from then on. The first one
    // after 22:00 is thus at 22:00:20.
    app_clock::fix(QDateTime(kPagesDay, QTime(21, 59, 50)));
    foundations_test::run(service().enable(QStringLiteral("1234")));
    auto *chat = new FakeChat;
    mount(chat);
    chat->composer->setFocus();
    ASSERT_FALSE(guard->isLocked());

    // isTimeLocked() goes by the clock and is true from 22:00 on, while the guard looks at it only
    // with a commit. Between the two there is a gap of 20 s in this test.
    ui_clock::advance(10s); // 22:00:00
    EXPECT_TRUE(service().isTimeLocked());
    EXPECT_FALSE(guard->isLocked()) << "not before the next commit";
    ui_clock::advance(20s); // the commit at 22:00:20
    ASSERT_TRUE(guard->isLocked());
    YouthModeLockedPanel *panel = guard->lockPanel();
    EXPECT_EQ(panel->mapTo(window.get(), QPoint()), QPoint());
    EXPECT_EQ(panel->size(), window->size()) << "over the whole window";
    EXPECT_EQ(panel->reasonLabel()->text(),
              S::current()->youth_rest_period(QStringLiteral("22"), QStringLiteral("06")));
    EXPECT_EQ(panel->disableButton()->height(), 48);
    // A dialog of the root navigator lies beneath it too.
    auto *rootDialog = new QLabel(S::current()->dynamics_dialog_prompt());
    // Shown after the lock has come, so it is the newest entry in the root navigator and must
    // still end up below the panel.
    root->showDialogEntry(rootDialog);
    test_wait::drain();
    EXPECT_TRUE(
        panel->isAncestorOf(window->childAt(rootDialog->mapTo(window.get(), rootDialog->rect().center()))));

    // Nothing gets through to the chat.
    clickAt(chat->send);
    wheelAt(chat->scroll->viewport());
    // The focus is checked after each step, because one step out of the panel would be enough for
    // the following keys to reach the composer.
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Tab);
        EXPECT_TRUE(panel->isAncestorOf(QApplication::focusWidget())) << "Tab " << i;
    }
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(panel->isAncestorOf(QApplication::focusWidget()));
    panel->disableButton()->setFocus();
    key(Qt::Key_Return, Qt::ControlModifier);
    key(Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(chat->sends, 0);
    EXPECT_EQ(chat->keys, 0);
    EXPECT_EQ(chat->scroll->verticalScrollBar()->value(), 0);

    // A wrong PIN: the error shows and both stay through the next rebuild.
    type(panel->pinField(), QStringLiteral("4321"));
    click(panel->disableButton());
    test_wait::drain();
    EXPECT_EQ(panel->error(), S::current()->youth_pin_wrong());
    const qint64 before = service().committedSeconds();
    // Thirty seconds bring exactly one commit. The guard must keep the same panel through it,
    // since a new one would lose the half-finished entry and the error.
    ui_clock::advance(30s);
    EXPECT_EQ(service().committedSeconds(), before + 30) << "usage counts under the lock";
    ASSERT_EQ(guard->lockPanel(), panel);
    EXPECT_EQ(panel->pinField()->text(), QStringLiteral("4321"));
    EXPECT_EQ(panel->error(), S::current()->youth_pin_wrong());

    type(panel->pinField(), QStringLiteral("1234"));
    click(panel->disableButton());
    // Checked without a drain in between: the lock has to be gone when the click returns.
    EXPECT_FALSE(guard->isLocked()) << "at once";
    EXPECT_FALSE(service().enabled());
    test_wait::drain();
    // The dialog opened above still lies over the chat and would take the click meant for the send
    // button.
    root->removeRoute(rootDialog);
    test_wait::drain();
    // The same input now reaches the chat, so the checks above could fail.
    clickAt(chat->send);
    wheelAt(chat->scroll->viewport());
    // The focus was in the panel until now. The composer needs it back for the key to be counted.
    chat->composer->setFocus();
    key(Qt::Key_A);
    EXPECT_EQ(chat->sends, 1);
    EXPECT_GT(chat->scroll->verticalScrollBar()->value(), 0);
    EXPECT_GT(chat->keys, 0);
}

// Menus open when the lock comes, the message menu in the overlay host and a toolkit popup menu, close;
// the panel lies above the place where they were, so nothing there can be chosen.
TEST_F(YouthModePagesTest, TheLockClosesTheMenusOpenWhenItComesAndLiesAboveTheirPlace)
{
    app_clock::fix(QDateTime(kPagesDay, QTime(21, 59, 50)));
    foundations_test::run(service().enable(QStringLiteral("1234")));
    auto *chat = new FakeChat;
    mount(chat);
    int chosen = 0;
    // The message menu is anchored to the send button, with its place given in window coordinates.
    // It counts each choice, as the toolkit menu does below.
    auto *menu = new PopupMenu(
        chat, {MenuItemProvider{QIcon(), QStringLiteral("复制"), 1}},
        [&chosen](const MenuItemProvider &) { ++chosen; }, [] {});
    menu->show(QRect(chat->send->mapTo(window.get(), QPoint()), chat->send->size()));
    ASSERT_EQ(PopupMenu::showingIn(window.get()), menu);
    ASSERT_FALSE(menu->grid()->cells().isEmpty());
    // The position is noted while the menu is open, because the cell may no longer be used once
    // the lock has closed the menu.
    QWidget *cell = menu->grid()->cells().first();
    const QPoint cellCentre = cell->mapTo(window.get(), cell->rect().center());
    // Makes sure that a click at this point would really hit the cell now. Otherwise the later
    // click there would prove nothing.
    ASSERT_TRUE(cell == window->childAt(cellCentre) || cell->isAncestorOf(window->childAt(cellCentre)));
    // A QMenu is a window of its own, so the panel cannot cover it as it covers the widgets in the
    // main window. It has to be closed when the lock comes.
    QMenu toolkitMenu;
    int toolkitChosen = 0;
    toolkitMenu.addAction(QStringLiteral("粘贴"), [&toolkitChosen] { ++toolkitChosen; });
    toolkitMenu.popup(window->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(test_wait::until([&] { return QApplication::activePopupWidget() == &toolkitMenu; }, 2000));

    ui_clock::advance(10s); // 22:00:00
    ui_clock::advance(20s); // the commit at 22:00:20
    ASSERT_TRUE(guard->isLocked());
    YouthModeLockedPanel *panel = guard->lockPanel();
    EXPECT_FALSE(toolkitMenu.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(PopupMenu::showingIn(window.get()), nullptr);
    test_wait::drain();
    // childAt() gives null where there is no child. isAncestorOf() is then false and the message
    // says "nothing".
    QWidget *under = window->childAt(cellCentre);
    EXPECT_TRUE(under == panel || panel->isAncestorOf(under))
        << (under ? qPrintable(under->metaObject()->className()) : "nothing");
    // Goes through the window and so to whatever lies at the old place of the cell now. Neither
    // counter may move.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, cellCentre);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(toolkitChosen, 0);
    // The window's focus (what keys reach once it is active again after the popup) is the panel's.
    EXPECT_TRUE(window->focusWidget() == panel || panel->isAncestorOf(window->focusWidget()));
    EXPECT_EQ(panel->mapTo(window.get(), QPoint()), QPoint());
    EXPECT_EQ(panel->size(), window->size());
}

TEST_F(YouthModePagesTest, TheDailyLimitLocksInTheAfternoonAndEachLockStartsEmpty)
{
    app_clock::fix(QDateTime(kPagesDay, QTime(14, 59, 50)));
    // 7190 s is ten short of the 7200 s that make up the daily 120 minutes. The first commit adds
    // 30 and gives 7220, which is over the limit; at three in the afternoon the rest period cannot
    // be the cause.
    storeState(true, 7190);
    mount(new FakeChat);
    ASSERT_FALSE(guard->isLocked());
    ui_clock::advance(30s);
    ASSERT_TRUE(guard->isLocked());
    YouthModeLockedPanel *panel = guard->lockPanel();
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("youthModeLockTitle"))->text(),
              S::current()->youth_lock_title());
    EXPECT_EQ(panel->reasonLabel()->text(), S::current()->youth_daily_limit_reached(120));
    EXPECT_EQ(panel->pinField()->placeholderText(), S::current()->youth_lock_pin_hint());
    // Two digits are too few for a PIN, yet the panel answers with the message for a wrong PIN and
    // not with the hint about four digits.
    type(panel->pinField(), QStringLiteral("99"));
    click(panel->disableButton());
    test_wait::drain();
    EXPECT_EQ(panel->error(), S::current()->youth_pin_wrong());

    // The mode is turned off through the service and not in the panel, so the entry 99 and its
    // error are still there when the lock goes.
    ASSERT_TRUE(foundations_test::run(service().disable(QStringLiteral("1234"))));
    EXPECT_FALSE(guard->isLocked());
    foundations_test::run(service().enable(QStringLiteral("1234")));
    // Turning the mode off and on again does not reset the day's usage, so the lock returns at
    // once, without waiting for a commit.
    ASSERT_TRUE(guard->isLocked()) << "still over the limit";
    // The new lock must show nothing of the last one: neither the 99 nor its error.
    EXPECT_EQ(guard->lockPanel()->pinField()->text(), QString());
    EXPECT_EQ(guard->lockPanel()->error(), QString());
}

} // namespace youth_mode_pages_test
