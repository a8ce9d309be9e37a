#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "app/components/list/refresh_list_view.h"
#include "app/components/overlay_host.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/utils/im_toast.h"
#include "app/utils/locale_tool.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/views/meeting/join_meeting_dialog_content.h"
#include "app/views/meeting/meeting_card_delegate.h"
#include "app/views/meeting/meeting_list_model.h"
#include "app/views/meeting/meeting_page.h"
#include "app/views/my/set/youth_mode_service.h"
#include "l10n/s.h"
#include "tests/meeting_room/meeting_room_test_fixture.h"

// The lobby as the Find tab shows it on the desktop: the root navigator of the window holds a page whose
// detail pane has a navigator of its own, and the lobby is pushed on that pane. Ann, Bob and Cat have
// accounts at the devservice; its meeting rooms answer, the clocks are manual.
namespace meeting_lobby_test {

inline const QString kListPath = QStringLiteral("io-live/api/voice/chat/room/list");
inline const QString kJoinPath = QStringLiteral("io-live/api/voice/chat/room/join/room");

class LobbyTest : public meeting_room_test::MeetingRoomTest {
protected:
    void SetUp() override
    {
        MeetingRoomTest::SetUp();
        S::load(LocaleTool::instance().locale());
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *host = new OverlayHost;
        layout->addWidget(host);
        root = new Navigator;
        root->setRoot(true);
        host->setContent(root);
        IMToast::setOverlayHost(host);
        auto *home = new QWidget;
        auto *homeLayout = new QHBoxLayout(home);
        homeLayout->setContentsMargins(0, 0, 0, 0);
        homeLayout->addWidget(new QWidget, 1);
        auto *detail = new QWidget;
        auto *detailLayout = new QVBoxLayout(detail);
        detailLayout->setContentsMargins(0, 0, 0, 0);
        pane = new Navigator;
        // The pane's resting page, so that the lobby above it can be closed.
        pane->pushPage(new QWidget, Navigator::Transition::none);
        detailLayout->addWidget(pane);
        desktop_workspace::markDetailPane(detail);
        homeLayout->addWidget(detail, 2);
        root->pushPage(home, Navigator::Transition::none);
        window->resize(1000, 720);
        window->show();
        test_wait::drain(2);
    }
    void TearDown() override
    {
        window.reset();
        IMToast::setOverlayHost(nullptr);
        YouthModeService::instance().resetForTest();
        MeetingRoomTest::TearDown();
    }

    // Opens the lobby in the pane and waits for its first list.
    MeetingPage *openLobby()
    {
        auto *page = new MeetingPage;
        pane->pushPage(page, Navigator::Transition::none);
        lobby = page;
        EXPECT_TRUE(test_wait::until([&] { return lobby && !lobby->loading(); }));
        test_wait::drain(2);
        return page;
    }
    // The rows as shown: the layout the delegate gives each.
    RowLayout rowLayout(int row) const
    {
        return lobby->cardDelegate()->layoutInView(lobby->listView(), lobby->listModel()->index(row));
    }
    void tapCard(int row, const QString &region = QStringLiteral("title"))
    {
        const QRect rect = rowLayout(row).rect(region);
        QTest::mouseClick(lobby->listView()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    void press(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    template <class T> static T *topOf(Navigator *navigator)
    {
        return qobject_cast<T *>(navigator->topWidget());
    }
    QString textToastOver(QWidget *page) const
    {
        auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(page));
        return bubble ? bubble->text() : QString();
    }
    // Ann opens the meeting `code` (password `password`, none when empty) and sets its status; roomNo is its
    // meeting number.
    void annOpensMeeting(const QString &code, const QString &password = QString(), const QString &status = {})
    {
        as(ann);
        const QString now = MeetingEndpoints::timeText(app_clock::nowMs());
        const BaseResponse opened =
            run(api().openLive(2, code, password.isEmpty() ? 2 : 1, now, 60, password));
        ASSERT_TRUE(opened.isSuccess()) << opened.getMsg().toStdString();
        const auto entity = opened.read<voice_live::OpenLiveEntity>(ReadMode::strict, Decrypt::no);
        roomNo = entity ? entity->roomNo.value_or(QString()) : QString();
        if (!status.isEmpty())
            ASSERT_TRUE(meetings().changeRoom(code, Json{{"status", status.toStdString()}}));
    }
    Json lastParams(const QString &path) const
    {
        const auto request = const_cast<LobbyTest *>(this)->dev().lastRequest(path);
        return request ? request->params() : Json();
    }

    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    Navigator *pane = nullptr;
    QPointer<MeetingPage> lobby;
};

} // namespace meeting_lobby_test
