/*
 * Builds the inputs the row tests feed to the chat rows and captures what a tap does in return.
 * The record and environment builders agree on the id "me", so a record made with own = true
 * belongs to the user the environment names as self. The recording actions open no page: an action
 * appends one string to a shared list, in call order, and a test compares that list with what it
 * expects.
 */
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/generated/toolkit_locale.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "app/utils/json_util.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"
#include "l10n/s.h"

// Shared by the row tests: records, a fixed environment and a recorder of what taps reach.
namespace rows_test {

inline void loadChinese()
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
}

// The type is also worked into the fingerprint, so record(5, ...) carries "fp-5". Two records of
// one type therefore share a fingerprint, and a test that must tell them apart sets its own.
inline ChatRecord record(std::int64_t type, const QString &text, bool own = false, std::int64_t chatType = 0)
{
    ChatRecord r;
    r.msgType = type;
    r.text = text;
    r.senderId = own ? QStringLiteral("me") : QStringLiteral("peer");
    r.senderDisplayName = own ? QStringLiteral("我自己") : QStringLiteral("小李");
    r.chatType = chatType;
    r.fingerPrintOfProtocal = QStringLiteral("fp-%1").arg(type);
    r.time = QStringLiteral("2026-12-15 09:30");
    return r;
}

inline ChatRowEnv env(int chosenBubble = -1)
{
    ChatRowEnv e;
    e.font = QFont(QStringLiteral("Noto Sans CJK SC"));
    e.font.setPointSize(11);
    e.selfId = QStringLiteral("me");
    // With -1 no picture bubble is chosen and the rows fall back to their plain boxes.
    e.chosenBubble = chosenBubble;
    // Looks at the path alone and never at the disk: "/exists/a.pdf" counts as present,
    // "/tmp/a.pdf" does not.
    e.fileExists = [](const QString &path) { return path.startsWith(QLatin1String("/exists/")); };
    return e;
}

// Records every call a tap makes, as "name(arg, ...)".
class RecordingActions : public ChatRowActions {
public:
    QStringList calls;
    // Set by a test before the tap; callBlocked hands it back, while callBack records its call
    // whatever the value.
    bool blocked = false;

    void openImageViewer(QWidget *, const QString &url) override { calls << "viewer(" + url + ")"; }
    void openProfile(QWidget *, const QString &uid, int srcFrom, const std::optional<QString> &gId) override
    {
        // A missing group id is written as "-", which keeps it apart from an empty one:
        // "profile(u9,1,-)" against "profile(u9,1,)".
        calls << QStringLiteral("profile(%1,%2,%3)")
                     .arg(uid)
                     .arg(srcFrom)
                     .arg(gId.value_or(QStringLiteral("-")));
    }
    void openMyInfo(QWidget *) override { calls << "/myInfo"; }
    void openFile(QWidget *, const QString &url) override { calls << "file(" + url + ")"; }
    void openVideo(QWidget *, const QString &url) override { calls << "video(" + url + ")"; }
    void openMap(QWidget *, const QString &) override { calls << "map"; }
    void openForward(QWidget *, const QString &) override { calls << "forward"; }
    void callBack(QWidget *, const QString &id, const QString &name, int mode) override
    {
        calls << QStringLiteral("call(%1,%2,%3)").arg(id, name).arg(mode);
    }
    void shopPreview(QWidget *, const QString &) override { calls << "shop"; }
    void copyText(const QString &text) override { calls << "copy(" + text + ")"; }
    // "live(code,no)", ",shop" before the ")" when the card's record names a merchant.
    QCoro::Task<void> enterLiveRoom(QWidget *, QString body) override
    {
        // Text that is not JSON and JSON the entity rejects both end as "live(unreadable)". QCoro
        // tasks start at once and nothing here suspends, so the entry is already in the list when
        // the call returns.
        const std::optional<Json> json = json_util::parse(body.toUtf8());
        const std::optional<live::LiveHomeListDetailEntity> room =
            json ? live::LiveHomeListDetailEntity::fromJson(*json, nullptr) : std::nullopt;
        if (!room) {
            calls << QStringLiteral("live(unreadable)");
            co_return;
        }
        calls << "live(" + room->liveRoomCode.value_or(QString()) + "," + room->liveRoomNo.value_or(QString()) +
                     (room->hasShop() ? QStringLiteral(",shop)") : QStringLiteral(")"));
        co_return;
    }
    void openDrama(QWidget *, const QString &) override { calls << "drama"; }
    void openCircle(QWidget *, const QString &) override { calls << "circle"; }
    void openLink(const QString &url) override { calls << "link(" + url + ")"; }
    void selectMessage(const QString &fp) override { calls << "select(" + fp + ")"; }
    void toast(QWidget *, const QString &text) override { calls << "toast(" + text + ")"; }
    bool callBlocked() const override { return blocked; }
};

} // namespace rows_test
