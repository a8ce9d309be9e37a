#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class FNavBar;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Changing the own signature: the field starts with the current one; "保存" sends it and closes the page
// once the service took it. A signature cannot be emptied.
class EditSignView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 200;

    // `argument` is the route argument (the current signature), absent when the route carried none.
    explicit EditSignView(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    QString pending() const { return m_pending; }

    QCoro::Task<void> save();

    FNavBar *navBar() const { return m_navBar; }
    QPlainTextEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *counter() const { return m_counter; }

private:
    void onChanged();

    std::optional<QVariant> m_argument;
    QString m_pending;
    bool m_saving = false;
    FNavBar *m_navBar = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_counter = nullptr;
};
