// The driver's commands over the settings hub, as a user meets it: the hub opened on the driver's
// navigator and its new-message notification switch turned as a click turns it. Its dialogs are answered
// with the page commands ("screen", "click").
//
//   {"cmd":"openSettings"}                         pushes the settings hub -> the "settings" answer
//   {"cmd":"settings"}                             -> {"open": whether a hub is on the navigator, "top": the
//                                                  class of the top entry, and of the topmost hub:
//                                                  "switchOn" (what its switch shows), "noticeOn" (what it
//                                                  holds), "stored" (the stored switch, absent reads on),
//                                                  "labels" (its row labels, card by card)}
//   {"cmd":"clickNoticeSwitch"}                    clicks the hub's notification switch (the hub must be the
//                                                  top entry: nothing covers it) -> the "settings" answer

#include <QAbstractButton>

#include "app/utils/sp_util.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/my/set/setting.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_settings_commands {

// The topmost hub on the navigator, null when none is open.
Setting *openHub(DriverContext &c)
{
    const QList<QWidget *> entries = c.pages().widgets();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (auto *hub = qobject_cast<Setting *>(*it))
            return hub;
    }
    return nullptr;
}

QCoro::Task<Json> hubState(DriverContext &c)
{
    Json out = Json::object();
    QWidget *top = c.pages().topWidget();
    out["top"] = top ? top->metaObject()->className() : "";
    const bool stored = co_await SpUtil::getGlobalMessageNotify();
    out["stored"] = stored;
    Setting *hub = openHub(c);
    out["open"] = hub != nullptr;
    if (!hub)
        co_return out;
    out["switchOn"] = hub->noticeSwitch()->isChecked();
    out["noticeOn"] = hub->noticeOn();
    Json cards = Json::array();
    for (const QList<SettingRowData> &group : hub->groups()) {
        Json labels = Json::array();
        for (const SettingRowData &row : group)
            labels.push_back(row.label.toStdString());
        cards.push_back(labels);
    }
    out["labels"] = cards;
    co_return out;
}

DRIVER_COMMAND("openSettings", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    c.pages().pushPage(new Setting, Navigator::Transition::none);
    co_return co_await hubState(c);
});

DRIVER_COMMAND("settings",
               [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return co_await hubState(c); });

DRIVER_COMMAND("clickNoticeSwitch", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    Setting *hub = openHub(c);
    if (!hub)
        throw std::runtime_error("no settings hub open");
    if (c.pages().topWidget() != hub)
        throw std::runtime_error("the settings hub is covered");
    QAbstractButton *toggle = hub->noticeSwitch();
    if (!toggle->isVisibleTo(hub) || !toggle->isEnabled())
        throw std::runtime_error("the notification switch cannot be clicked");
    // As a mouse click: the checked state flips and clicked(checked) goes out.
    toggle->click();
    co_return co_await hubState(c);
});

} // namespace driver_settings_commands
