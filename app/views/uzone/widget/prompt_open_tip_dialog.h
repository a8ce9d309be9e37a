#pragma once

#include <QWidget>

class QPushButton;

// Tells a user without SVIP that blocking is an SVIP privilege: the SVIP badge, "开通SVIP享专属特权",
// "开启SVIP后可使用黑名单防骚扰功能", then "取消" (outlined) and "确定" (blue), both of which only close it.
class PromptOpenTipDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit PromptOpenTipDialog(QWidget *parent = nullptr);

    // Opens one for `context`: on the detail pane's navigator inside a pane, else on the root one.
    static PromptOpenTipDialog *open(QWidget *context);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void dismiss();

    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
