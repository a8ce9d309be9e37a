#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The card of the login area's small dialogs: a bold title, the content, a divider and a row of two equal
// halves, each a button over its whole area — the grey secondary action at the left, the blue primary
// action at the right. Subclasses add the content and react to the two signals.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kButtonHeight = 48;

    DialogCard(const QString &title, const QString &cancelText, const QString &confirmText,
               QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

    QSize sizeHint() const override;

signals:
    void cancelClicked();
    void confirmClicked();

protected:
    // Puts `content` between the title and the divider.
    void setContent(QWidget *content);
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
