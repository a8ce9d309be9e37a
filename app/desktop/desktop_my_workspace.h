#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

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

// The me tab: the personal menu beside the chosen page. The home shell keeps the chosen destination and
// hands it back through setDestination(); the workspace reports choices through `onSelect` and the closing of
// the shown page through `onClose`.
class DesktopMyWorkspace : public QWidget {
    Q_OBJECT
public:
    using SelectHandler = std::function<void(DesktopMyDestination)>;
    using CloseHandler = std::function<void()>;

    DesktopMyWorkspace(std::optional<DesktopMyDestination> destination, SelectHandler onSelect,
                       CloseHandler onClose, QWidget *parent = nullptr);

    std::optional<DesktopMyDestination> destination() const { return m_destination; }
    void setDestination(std::optional<DesktopMyDestination> destination);

private:
    std::optional<DesktopMyDestination> m_destination;
    SelectHandler m_onSelect;
    CloseHandler m_onClose;
};
