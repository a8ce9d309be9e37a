#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The editor of the automatic reply's text: a title, a multi-line field (four lines shown, no length
// limit) prefilled with the current text, "取消" (leaves with no result) and "确定" (leaves with the
// field's text as it stands).
class AutoReplyContentDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit AutoReplyContentDialog(const QString &content, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QPlainTextEdit *field() const { return m_field; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void leave(bool withText);

    QLabel *m_title = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
