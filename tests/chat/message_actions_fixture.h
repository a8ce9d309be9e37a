#pragma once

#include <QGuiApplication>
#include <QTest>

#include <optional>

#include "app/utils/app_clock.h"
#include "app/views/chat/widget/grid_menu_layout.h"
#include "app/views/chat/widget/menu_item_widget.h"
#include "app/views/chat/widget/popup_menu.h"
#include "tests/chat/chat_screen_fixture.h"

// The chat screens' message actions: records made by hand or kept at the devservice, the menu opened on
// them and tapped like a user would.
class MessageActionsTest : public ChatScreenTest {
protected:
    // "Now" of the app for the revoke window.
    static QDateTime now() { return QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0)); }

    void SetUp() override
    {
        ChatScreenTest::SetUp();
        app_clock::fix(now());
    }
    void TearDown() override
    {
        app_clock::useSystemClock();
        ChatScreenTest::TearDown();
    }

    // A message of `type` sent `secondsAgo` before now, by "me" or by `peer`.
    static ChatRecord record(std::int64_t type, bool own, int secondsAgo,
                             const QString &text = QStringLiteral("hi"),
                             const QString &fp = QStringLiteral("fp-1"),
                             const QString &peer = QStringLiteral("peer"))
    {
        ChatRecord r;
        r.msgType = type;
        r.senderId = own ? QStringLiteral("me") : peer;
        r.senderDisplayName = own ? QStringLiteral("Me") : QStringLiteral("Peer");
        r.text = text;
        r.fingerPrintOfProtocal = fp;
        r.time = now().addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        r.date = now().addSecs(-secondsAgo).toMSecsSinceEpoch();
        return r;
    }

    static QStringList titles(const PopupMenu *menu)
    {
        QStringList out;
        if (menu && menu->grid()) {
            for (const MenuItemWidget *cell : menu->grid()->cells())
                out << cell->menuItem().title;
        }
        return out;
    }

    // The menu's entries for `record`, by their titles.
    static QStringList titlesFor(ChatScreenBase *screen, const ChatRecord &record)
    {
        static const QStringList kTitles{
            QStringLiteral("复制"), QStringLiteral("转发"), QStringLiteral("收藏"), QStringLiteral("删除"),
            QStringLiteral("多选"), QStringLiteral("引用"), QStringLiteral("撤回"), QStringLiteral("举报")};
        QStringList out;
        for (int id : screen->messageMenuActions(record))
            out << kTitles.value(id - 1, QStringLiteral("?"));
        return out;
    }

    // Opens the menu of `record` and taps its entry `title` as a user would; false when it has none.
    static bool tapMenu(ChatScreenBase *screen, const ChatRecord &record, const QString &title)
    {
        screen->contextMenuDialog(record, QRect(100, 300, 200, 40));
        PopupMenu *menu = screen->openMenu();
        if (!menu)
            return false;
        for (MenuItemWidget *cell : menu->grid()->cells()) {
            if (cell->menuItem().title == title) {
                QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
                return true;
            }
        }
        menu->dismiss();
        return false;
    }

    // The copy of `fp` the message store holds for conversation `id`, if any.
    static std::optional<ChatRecord> held(const QString &id, const QString &fp, int chatType = 0)
    {
        const ChatRecord *r = ChatVM::instance().getMessageByFp(id, chatType, fp);
        return r ? std::optional<ChatRecord>(*r) : std::nullopt;
    }

    // Opens a one-to-one chat with `peer` and waits for its first page.
    Chat *openChat(const QString &peer, const QString &name = QStringLiteral("Peer"))
    {
        auto *screen = openRoute<Chat>(session(0, peer, name));
        EXPECT_TRUE(test_wait::until([&] { return screen->historyLoaded(); }));
        return screen;
    }
};
