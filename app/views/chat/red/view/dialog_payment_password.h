#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/desktop/desktop_alert_card.h"

class QLabel;
class QPushButton;

// Asks the payment password for an amount. The desktop client takes no payment password at all: the
// dialog is an alert saying payments are made in the app, with one close button, and it never gives a
// password back.
class DialogPaymentPassword : public DesktopAlertCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit DialogPaymentPassword(QString amount, QWidget *parent = nullptr);

    const QString &amount() const { return m_amount; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *closeButton() const { return m_close; }

    // Opens the dialog for `context` (on the detail pane's navigator inside a pane, else the root's) and
    // completes with the password entered, none when it was closed without one.
    static QCoro::Task<std::optional<QString>> ask(QWidget *context, QString amount);

private:
    QString m_amount;
    QLabel *m_message = nullptr;
    QPushButton *m_close = nullptr;
};
