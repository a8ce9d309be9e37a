/*
 * Joins the personal menu to a detail pane that shows the page of the chosen destination. A choice
 * runs from the menu to select(), which only reports it through the handler; the shown state
 * changes when setDestination() is called, and applyDestination() then passes the new value to the
 * menu, the detail pane and the workspace. Customer service leaves this path and goes to the
 * router instead. The functions before the class map a destination to its name, key, title and
 * page.
 */
#include "app/desktop/desktop_my_workspace.h"

#include <QLabel>
#include <QStackedLayout>

#include "app/app_routes.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/auth/name_auth_view.h"
#include "app/views/auth/restricted_service_page.h"
#include "app/views/my/coin_store_page.h"
#include "app/views/my/good_number_manage_page.h"
#include "app/views/my/my_collect.h"
#include "app/views/my/my_info.h"
#include "app/views/my/my_menu.h"
#include "app/views/my/my_qrcode.h"
#include "app/views/my/set/account_and_safe.h"
#include "app/views/my/set/set_privacy.h"
#include "app/views/my/set/setting.h"
#include "app/views/my/wallet.h"
#include "l10n/s.h"

namespace desktop_my_destination {

// The switch has no default, so a compiler can warn when a new enumerator is not handled. The
// empty string after it is reached only by a value outside the enum. The names also form the page
// keys through toString(), so they are not translated.
QString name(DesktopMyDestination destination)
{
    switch (destination) {
    case DesktopMyDestination::profile:
        return QStringLiteral("profile");
    case DesktopMyDestination::favorites:
        return QStringLiteral("favorites");
    case DesktopMyDestination::qrCode:
        return QStringLiteral("qrCode");
    case DesktopMyDestination::settings:
        return QStringLiteral("settings");
    case DesktopMyDestination::account:
        return QStringLiteral("account");
    case DesktopMyDestination::privacy:
        return QStringLiteral("privacy");
    case DesktopMyDestination::wallet:
        return QStringLiteral("wallet");
    case DesktopMyDestination::coins:
        return QStringLiteral("coins");
    case DesktopMyDestination::goodNumber:
        return QStringLiteral("goodNumber");
    case DesktopMyDestination::realName:
        return QStringLiteral("realName");
    case DesktopMyDestination::customerService:
        return QStringLiteral("customerService");
    }
    return {};
}

QString toString(DesktopMyDestination destination)
{
    return QStringLiteral("DesktopMyDestination.") + name(destination);
}

// The texts come from the catalogue passed in, not from S::current(), so the caller decides the
// language.
QString title(DesktopMyDestination destination, const S &s)
{
    switch (destination) {
    case DesktopMyDestination::profile:
        return s.my_user_info();
    case DesktopMyDestination::favorites:
        return s.my_collect();
    case DesktopMyDestination::qrCode:
        return s.my_qr();
    case DesktopMyDestination::settings:
        return s.my_system_settings();
    case DesktopMyDestination::account:
        return s.set_account();
    case DesktopMyDestination::privacy:
        return s.set_privacy();
    case DesktopMyDestination::wallet:
        return s.my_wallet();
    case DesktopMyDestination::coins:
        return s.my_coins();
    case DesktopMyDestination::goodNumber:
        return s.my_good_number_manage();
    case DesktopMyDestination::realName:
        return s.set_authentication();
    case DesktopMyDestination::customerService:
        return s.my_customer_service();
    }
    return {};
}

// Each call builds a new page without a parent here, so the receiver has to take it over. A value
// outside the enum gives null.
QWidget *page(DesktopMyDestination destination)
{
    switch (destination) {
    case DesktopMyDestination::profile:
        return new MyInfo;
    case DesktopMyDestination::favorites:
        return new MyCollect;
    case DesktopMyDestination::qrCode:
        return new MyQrcode;
    case DesktopMyDestination::settings:
        return new Setting;
    case DesktopMyDestination::account:
        return new AccountAndSafe;
    case DesktopMyDestination::privacy:
        return new SetPrivacy;
    case DesktopMyDestination::wallet:
        // The inner page is constructed at once, together with the wrapper around it, and not when
        // the wrapper decides to show it. The same holds for the two cases below.
        return new RestrictedServicePage(S::current()->my_wallet_withdraw(), new Wallet);
    case DesktopMyDestination::coins:
        return new RestrictedServicePage(S::current()->my_coins_recharge(), new CoinStorePage);
    case DesktopMyDestination::goodNumber:
        return new RestrictedServicePage(S::current()->my_good_number_buy(), new GoodNumberManagePage);
    case DesktopMyDestination::realName:
        return new NameAuthView;
    case DesktopMyDestination::customerService:
        return app_routes::customerServiceChat();
    }
    return nullptr;
}

} // namespace desktop_my_destination

namespace {

QWidget *menuPlaceholder()
{
    auto *label = new QLabel(S::current()->my_pick_menu_item());
    label->setObjectName(QStringLiteral("my-workspace-placeholder"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

std::optional<Navigator::KeyedPage> pageFor(std::optional<DesktopMyDestination> destination)
{
    // Without a destination there is no page to describe, and the detail pane is handed an empty
    // optional.
    if (!destination)
        return std::nullopt;
    const DesktopMyDestination d = *destination;
    // Pairs the key, for example "DesktopMyDestination.wallet", with a function that builds the
    // page. Nothing is constructed here, and the lambda holds the destination by value, so it can
    // run after this function has returned.
    return Navigator::KeyedPage{desktop_my_destination::toString(d),
                                [d] { return desktop_my_destination::page(d); }};
}

} // namespace

DesktopMyWorkspace::DesktopMyWorkspace(std::optional<DesktopMyDestination> destination,
                                       SelectHandler onSelect, CloseHandler onClose, QWidget *parent)
    : QWidget(parent), m_destination(destination), m_onSelect(std::move(onSelect)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("DesktopMyWorkspace"));
    // The menu's taps go through select(), so they get the same customer-service handling as a
    // direct call.
    m_menu = new MyMenu(m_destination, [this](DesktopMyDestination d) { select(d); });
    // The close handler is wrapped because it may be empty, and calling an empty std::function
    // throws. Closing does not reset m_destination here; that is left to whoever receives the
    // report.
    m_detail = new DesktopDetailNavigator(menuPlaceholder(), pageFor(m_destination), [this] {
        if (m_onClose)
            m_onClose();
    });
    m_workspace = new DesktopWorkspace(m_menu, m_detail, m_destination.has_value(), this);
    // The layout holds a single widget and serves only to keep the workspace as large as this one.
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
}

// Does not call the select handler, so an owner may call this from that handler without starting a
// loop. An unchanged destination is not filtered out but applied again.
void DesktopMyWorkspace::setDestination(std::optional<DesktopMyDestination> destination)
{
    m_destination = destination;
    applyDestination();
}

void DesktopMyWorkspace::applyDestination()
{
    // All three parts are set from m_destination in one place, so the marked menu entry, the page
    // and the visibility of the detail side stay in step. An empty destination hides the detail
    // side.
    m_menu->setDestination(m_destination);
    m_detail->setPage(pageFor(m_destination));
    m_workspace->setShowDetail(m_destination.has_value());
}

void DesktopMyWorkspace::select(DesktopMyDestination destination)
{
    // Returning early keeps this choice from the select handler, so the owner never stores
    // customer service as the destination because of a tap.
    if (destination == DesktopMyDestination::customerService) {
        // A chat page: the router hands it to the messages pane; the me tab keeps what it shows.
        startDetached(RouterManager::navigateTo(this, desktop_my_destination::page(destination)),
                      "DesktopMyWorkspace: customer service");
        return;
    }
    // m_destination is left alone: until the owner answers with setDestination(), the old page
    // stays.
    if (m_onSelect)
        m_onSelect(destination);
}
