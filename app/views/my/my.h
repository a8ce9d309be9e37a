#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QVBoxLayout;

// The single-pane me page: the signed-in user's card (a tap opens the own profile) and three groups of rows
// leading to the wallet, coins, good numbers, the real-name check, the QR code, favourites, customer service
// and the settings. What it shows comes from UserInfoVm and is built anew whenever that notifies.
class My : public QWidget {
    Q_OBJECT
public:
    enum class Item { wallet, coins, goodNumber, realName, qrCode, collect, customerService, settings };

    explicit My(QWidget *parent = nullptr);

    // The wallet behind the youth-mode gate and the real-name check.
    QCoro::Task<void> openWallet();

    QAbstractButton *userCard() const { return m_card; }
    QAbstractButton *item(Item item) const { return m_items[int(item)]; }
    // The texts the card shows now.
    QString cardNickname() const;
    QString cardAccount() const;
    QString cardVipLevel() const { return m_vipLevel; }
    QWidget *cardAvatar() const { return m_avatar; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QCoro::Task<void> openGated(QString feature, Item item);
    void openPage(QWidget *page);

    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QAbstractButton *m_card = nullptr;
    QWidget *m_avatar = nullptr;
    QString m_vipLevel;
    QAbstractButton *m_items[8] = {};
};
