#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class FNavBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Changing the own nickname. The field starts empty whatever the nickname is; "保存" sends what was typed
// last (the clear icon puts the opened nickname back as what is sent) and closes the page once the service
// took it. Back leaves without saving.
class EditNicknameView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 10;

    // `argument` is the route argument (the current nickname), absent when the route carried none.
    explicit EditNicknameView(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    QString pending() const { return m_pending; }

    QCoro::Task<void> save();

    FNavBar *navBar() const { return m_navBar; }
    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *counter() const { return m_counter; }

private:
    void onEdited(const QString &text);
    void clearField();

    std::optional<QVariant> m_argument;
    QString m_nickname;
    QString m_pending;
    int m_length = 0;
    bool m_saving = false;
    FNavBar *m_navBar = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_counter = nullptr;
};
