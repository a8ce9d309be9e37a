#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class DesktopDetailNavigator;
class DesktopWorkspace;
class MyMenu;
class S;

// The personal pages the me tab can show, in the order of its menu.
enum class DesktopMyDestination {
    profile,
    favorites,
    qrCode,
    settings,
    account,
    privacy,
    wallet,
    coins,
    goodNumber,
    realName,
    customerService,
};

namespace desktop_my_destination {

// Every destination, in menu order.
inline constexpr std::array<DesktopMyDestination, 11> all = {
    DesktopMyDestination::profile,  DesktopMyDestination::favorites,       DesktopMyDestination::qrCode,
    DesktopMyDestination::settings, DesktopMyDestination::account,         DesktopMyDestination::privacy,
    DesktopMyDestination::wallet,   DesktopMyDestination::coins,           DesktopMyDestination::goodNumber,
    DesktopMyDestination::realName, DesktopMyDestination::customerService,
};

// The value's name ("goodNumber").
QString name(DesktopMyDestination destination);
// The text form, "DesktopMyDestination." and the name; also the key of its page in the detail pane.
QString toString(DesktopMyDestination destination);
// The menu title in the catalogue's language; coins, good numbers and customer service have fixed titles.
QString title(DesktopMyDestination destination, const S &s);
// A new page for the destination. Wallet, coins and good numbers come behind the youth-mode gate.
QWidget *page(DesktopMyDestination destination);

} // namespace desktop_my_destination

// The me tab: the personal menu beside the chosen page. The home shell keeps the chosen destination and
// hands it back through setDestination(); the workspace reports choices through `onSelect` and the closing of
// the shown page through `onClose`. Customer service is no page of its own here: choosing it opens the
// customer-service conversation through the router (it lands in the messages pane) and leaves the
// destination as it is.
class DesktopMyWorkspace : public QWidget {
    Q_OBJECT
public:
    using SelectHandler = std::function<void(DesktopMyDestination)>;
    using CloseHandler = std::function<void()>;

    DesktopMyWorkspace(std::optional<DesktopMyDestination> destination, SelectHandler onSelect,
                       CloseHandler onClose, QWidget *parent = nullptr);

    std::optional<DesktopMyDestination> destination() const { return m_destination; }
    void setDestination(std::optional<DesktopMyDestination> destination);

    DesktopWorkspace *workspace() const { return m_workspace; }
    DesktopDetailNavigator *detailNavigator() const { return m_detail; }
    MyMenu *menu() const { return m_menu; }

    // The menu's choice of `destination` (what a tap on its entry does).
    void select(DesktopMyDestination destination);

private:
    void applyDestination();

    std::optional<DesktopMyDestination> m_destination;
    SelectHandler m_onSelect;
    CloseHandler m_onClose;
    MyMenu *m_menu = nullptr;
    DesktopDetailNavigator *m_detail = nullptr;
    DesktopWorkspace *m_workspace = nullptr;
};
