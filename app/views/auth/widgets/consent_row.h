#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

// The round check control of the consent row.
class ConsentCheck : public QAbstractButton {
    Q_OBJECT
public:
    explicit ConsentCheck(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The consent line under a login form: a round check control, then "  同意《用户协议》和《隐私政策》" with
// the two documents as blue links. The row only reports: the form keeps the consent flag and opens the
// documents.
class ConsentRow : public QWidget {
    Q_OBJECT
public:
    // The anchors of the two links in the row's text.
    static const QString kTermsAnchor;
    static const QString kPrivacyAnchor;

    explicit ConsentRow(QWidget *parent = nullptr);

    bool agreed() const;
    // Marks or unmarks the control without emitting agreedChanged.
    void setAgreed(bool agreed);

    ConsentCheck *check() const { return m_check; }
    QLabel *label() const { return m_label; }

signals:
    // The user marked or unmarked the control.
    void agreedChanged(bool agreed);
    void termsRequested();
    void privacyRequested();

private:
    ConsentCheck *m_check = nullptr;
    QLabel *m_label = nullptr;
};
