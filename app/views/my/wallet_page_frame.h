#pragma once

#include <QString>

class FNavBar;
class QVBoxLayout;
class QWidget;

// The frame the wallet and coin pages share: the theme's scaffold background and text colour, a column
// without margins and the app bar with its title centred at the top.
namespace wallet_page_frame {

struct Frame {
    QVBoxLayout *column = nullptr;
    FNavBar *navBar = nullptr;
};

Frame setUp(QWidget *page, const QString &objectName, const QString &title);

} // namespace wallet_page_frame
