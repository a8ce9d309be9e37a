#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "app/views/chat/red/send_red_bean.h"

class FNavBar;
class QLabel;
class QListView;
class QPushButton;
class RedDetailController;
class RedGrabRowDelegate;
class RedGrabListModel;
template <class Row> class RedRowsModel;
using RedGrabRowsModel = RedRowsModel<RedGrabListModel>;

// What the detail page and the grab dialog are opened with.
struct RedPacketArguments {
    QString avatar; // the sender's user id, the avatar's key
    QString name;   // the sender's display name
    std::optional<QString> id;
    std::optional<SendRedBean> model;
};

// The red packet's detail: the sender, the greeting, the amount the user got (or the total for the sender),
// how many claimed, and every claim with its best-luck mark. "红包记录" opens the yearly records.
class RedPacketDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSide = 40;
    static constexpr int kPriceHeight = 90;

    explicit RedPacketDetailView(RedPacketArguments arguments, QWidget *parent = nullptr);
    const RedPacketArguments &arguments() const { return m_arguments; }

    RedDetailController *controller() const { return m_controller; }
    FNavBar *navBar() const { return m_navBar; }
    QPushButton *recordsButton() const { return m_records; }
    QString avatarKey() const { return m_avatarKey; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *greetingLabel() const { return m_greeting; }
    QLabel *priceLabel() const { return m_price; }
    QLabel *redTextLabel() const { return m_redText; }
    QListView *claimsView() const { return m_claims; }
    RedGrabRowsModel *claimsModel() const { return m_model; }
    RedGrabRowDelegate *claimsDelegate() const { return m_delegate; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void setAvatar(const QString &key);

    RedPacketArguments m_arguments;
    RedDetailController *m_controller = nullptr;
    FNavBar *m_navBar = nullptr;
    QPushButton *m_records = nullptr;
    QWidget *m_avatarSlot = nullptr;
    QWidget *m_avatar = nullptr;
    QString m_avatarKey;
    QLabel *m_name = nullptr;
    QLabel *m_greeting = nullptr;
    QLabel *m_price = nullptr;
    QLabel *m_redText = nullptr;
    QListView *m_claims = nullptr;
    RedGrabRowsModel *m_model = nullptr;
    RedGrabRowDelegate *m_delegate = nullptr;
};
