#pragma once

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AuthedInfo;
class FNavBar;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Editing a friend's remark and description ("设置备注描述"). "保存" sends both; an empty remark field
// keeps the remark the friend has (it never clears it).
class EditFriendRemarks : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRemarkLimit = 20;
    static constexpr int kDescLimit = 500;

    // `argument` holds a FriendRecord or an AuthedInfo; without one "保存" does nothing.
    explicit EditFriendRemarks(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

    FNavBar *navBar() const { return m_navBar; }
    QPlainTextEdit *remarkField() const { return m_remark; }
    QPlainTextEdit *descField() const { return m_desc; }
    QLabel *counter() const { return m_counter; }
    QPushButton *saveButton() const { return m_save; }

    QCoro::Task<void> updateSign();

private:
    void limitField(QPlainTextEdit *field, int limit);
    void updateCounter();

    std::optional<QVariant> m_argument;
    std::shared_ptr<AuthedInfo> m_record;
    FNavBar *m_navBar = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QPlainTextEdit *m_desc = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saving = false;
};
