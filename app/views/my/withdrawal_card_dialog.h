#pragma once

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;

// "添加支付宝收款账户": the holder's real name and the Alipay account. "取消" closes with false; "保存" hands
// both trimmed texts to the page's save step, which closes the dialog with true once the account is added.
class WithdrawalCardDialog : public QWidget {
    Q_OBJECT
public:
    // Answers whether the account was added; the dialog stays open otherwise.
    using Save = std::function<QCoro::Task<bool>(QString name, QString account)>;

    explicit WithdrawalCardDialog(Save save, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *accountField() const { return m_account; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

private:
    QCoro::Task<void> runSave();

    Save m_saveStep;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_account = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};
