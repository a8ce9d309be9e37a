#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

// The dialog of a third day signed in in a row. Only its own buttons close it.
class CheckInDialog : public QWidget {
    Q_OBJECT
public:
    explicit CheckInDialog(std::int64_t getValue, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *gainLabel() const { return m_gain; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *closeButton() const { return m_close; }

    static CheckInDialog *open(QWidget *context, CheckInDialog *dialog);
    void dismiss();

private:
    QLabel *m_title = nullptr;
    QLabel *m_gain = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_close = nullptr;
};
