#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

#include <optional>

class FNavBar;
class QLabel;
class QLineEdit;
class QPushButton;
class RedPacketController;
class SettingsRow;

// "发红包": a red packet filled in for a one-to-one chat (route argument {"userId"}) or a group
// ({"groupId"}): kind tabs in a group, the exclusive recipient, count, amount, greeting, the total as typed
// and "塞钱进红包", which stops at the desktop payment gate.
class RedPacketView : public QWidget {
    Q_OBJECT
public:
    explicit RedPacketView(std::optional<QVariant> arguments = std::nullopt, QWidget *parent = nullptr);

    RedPacketController *controller() const { return m_controller; }

    FNavBar *navBar() const { return m_navBar; }
    QWidget *kindTabs() const { return m_tabs; }
    QPushButton *kindTab(int index) const { return m_tabButtons.value(index); }
    SettingsRow *recipientRow() const { return m_recipientRow; }
    QWidget *countRow() const { return m_countRow; }
    QLineEdit *countField() const { return m_countField; }
    QLabel *amountLabel() const { return m_amountLabel; }
    QLineEdit *amountField() const { return m_amountField; }
    QLineEdit *greetingField() const { return m_greetingField; }
    QLabel *totalLabel() const { return m_totalLabel; }
    QPushButton *sendButton() const { return m_sendButton; }

private:
    void refresh();
    void onAmountEdited(const QString &text);
    void onGreetingChanged(const QString &text);

    RedPacketController *m_controller = nullptr;
    FNavBar *m_navBar = nullptr;
    QWidget *m_tabs = nullptr;
    QList<QPushButton *> m_tabButtons;
    SettingsRow *m_recipientRow = nullptr;
    QWidget *m_countRow = nullptr;
    QLineEdit *m_countField = nullptr;
    QLabel *m_amountLabel = nullptr;
    QLineEdit *m_amountField = nullptr;
    QLineEdit *m_greetingField = nullptr;
    QLabel *m_totalLabel = nullptr;
    QPushButton *m_sendButton = nullptr;
    // The amount as last accepted: the formatter decides each edit against it.
    QString m_acceptedAmount;
};
