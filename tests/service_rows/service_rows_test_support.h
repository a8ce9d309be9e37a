#pragma once

#include <QString>
#include <QStringList>

#include "app/views/chat/rows/chat_item_type.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/wait_until.h"

// The service rows' tests: the row tests' records and environment, and a recorder that also notes the taps
// this kind of row makes.
namespace service_rows_support {

class ServiceActions : public rows_test::RecordingActions {
public:
    void tapRedPacket(QWidget *, const ChatRecord &record) override
    {
        calls << "red(" + record.fingerPrintOfProtocal.value_or(QString()) + ")";
    }
    void openSystemNotice(QWidget *, std::int64_t id, const QString &title, std::int64_t time) override
    {
        calls << QStringLiteral("notice(%1,%2,%3)").arg(id).arg(title).arg(time);
    }
    void showPayDetail(QWidget *, const QString &body) override { calls << "pay(" + body + ")"; }
};

inline chat_rows::RowViewModel lay(const ChatRecord &r, const ChatListParams &params = {},
                                   const ChatRowEnv &e = rows_test::env(), int width = 600,
                                   const ChatRowState *state = nullptr)
{
    return ChatItemType::layout(r, params, e, width, state);
}

// Taps the named area of the row and answers what the tap reached.
inline QStringList tap(const ChatRecord &r, const QString &area, const ChatListParams &params = {},
                       std::shared_ptr<ChatRowState> state = std::make_shared<ChatRowState>())
{
    const chat_rows::RowViewModel vm = lay(r, params, rows_test::env(), 600, state.get());
    const chat_rows::HitArea *hit = vm.hit(area);
    EXPECT_NE(hit, nullptr) << area.toStdString();
    if (!hit)
        return {};
    ServiceActions actions;
    ChatItemType::perform(*hit, r, params, state, nullptr, actions);
    test_wait::drain();
    return actions.calls;
}

} // namespace service_rows_support
