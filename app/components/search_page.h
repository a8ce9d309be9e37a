#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

// A full page for searching: a bar with the back arrow, a query field filled with the card colour and one
// action at its right, and a body the owner fills with suggestions and results. Back closes the page with
// no result; what the action and the submitted query do is the owner's.
class SearchPage : public QWidget {
    Q_OBJECT
public:
    explicit SearchPage(const QString &actionText, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *action() const { return m_action; }
    QWidget *backControl() const { return m_back; }
    // The body under the bar (the page takes it); null empties it.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }

signals:
    // The keyboard's search action, with the field's text.
    void submitted(const QString &query);
    // The user changed the text.
    void edited(const QString &query);
    void actionTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_back = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_action = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    bool m_focused = false;
};
