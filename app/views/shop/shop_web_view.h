#pragma once

#include <QString>
#include <QWidget>

class FNavBar;

// The shop's product picker. The desktop client does not open the shop: the page says to buy in the app and
// never loads its address. The address carries the user's shop token, so it is kept only in memory and
// written to no log.
class ShopWebView : public QWidget {
    Q_OBJECT
public:
    explicit ShopWebView(QString address, QWidget *parent = nullptr);

    QString address() const { return m_address; }
    FNavBar *navBar() const { return m_navBar; }

private:
    QString m_address;
    FNavBar *m_navBar = nullptr;
};
