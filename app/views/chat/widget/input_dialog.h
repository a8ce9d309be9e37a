#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A small centred dialog for typing a longer text: a row "取消" / title / "完成" over a light-grey multi-line
// field of the given height that takes at most 200 characters and shows a counter. "取消" closes it; "完成"
// only calls back with the text (also when it is empty): the opener decides, and closes the dialog.
// The field does not take the focus when the dialog opens.
class InputDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 200;

    InputDialog(QColor background, QString title, double height, QString hint, QString text,
                std::function<void(const QString &)> onConfirm, QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return m_field; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *counter() const { return m_counter; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *completeButton() const { return m_complete; }
    QString text() const;

    // Takes the dialog off its navigator.
    void dismiss();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onTextChanged();

    QColor m_background;
    std::function<void(const QString &)> m_onConfirm;
    QLabel *m_title = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_complete = nullptr;
};

// The one-line twin for short names: a title, a field focused at once that takes at most `limit`
// characters, its hint, and "取消" / "完成". "完成" calls back with the text; the opener closes the dialog.
class InputLineDialog : public QWidget {
    Q_OBJECT
public:
    InputLineDialog(QString title, QString hint, QString text, int limit,
                    std::function<void(const QString &)> onConfirm, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *titleLabel() const { return m_title; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *completeButton() const { return m_complete; }
    QString text() const;

    void dismiss();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_limit;
    std::function<void(const QString &)> m_onConfirm;
    QLabel *m_title = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_complete = nullptr;
};
