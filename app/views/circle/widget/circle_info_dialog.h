#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The frame both read-only dialogs of a circle's home share: a header (an optional speaker, the bold
// title, a close mark), a divider, the body scrolling beyond 450 high, a divider and a full-width "确定".
// The close mark and "确定" take the dialog away; so does a tap outside it.
class CircleInfoDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBodyHeight = 450;
    static constexpr int kWidth = 320;

    QLabel *titleLabel() const { return m_title; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *confirmButton() const { return m_confirm; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // On the navigator of the desktop detail pane when `context` lies in it, else on the root.
    static void show(QWidget *context, CircleInfoDialog *dialog);
    // Takes the dialog off its navigator.
    void dismiss();

protected:
    CircleInfoDialog(const QString &title, bool speaker, QWidget *parent);
    QVBoxLayout *body() const { return m_body; }
    // Sizes the scrolling body to its content, up to the maximum.
    void fitBody();
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_confirm = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_body = nullptr;
};
