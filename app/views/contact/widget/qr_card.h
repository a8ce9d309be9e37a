#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QrCodeView;

// The card of the QR pages: a header row (avatar and names, filled by the page), the code (254 x 254) and
// a tip under it, with padding 30 and corners of 10 in the card colour. It is what gets saved as a picture.
class QrCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeSide = 254;
    static constexpr int kPadding = 30;

    QrCard(const QString &tip, QWidget *parent = nullptr);

    QHBoxLayout *header() const { return m_header; }
    QrCodeView *code() const { return m_code; }
    QLabel *tip() const { return m_tip; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_header = nullptr;
    QrCodeView *m_code = nullptr;
    QLabel *m_tip = nullptr;
};

// The box with the save icon and "保存" under it (108 wide, padding 10, corners of 10). A tap on the icon
// emits saveClicked.
class QrSaveBox : public QWidget {
    Q_OBJECT
public:
    explicit QrSaveBox(QWidget *parent = nullptr);

    QPushButton *icon() const { return m_icon; }

signals:
    void saveClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_icon = nullptr;
};

// The small copy mark of the account line (14 x 14), painted in `color`.
QWidget *qrCopyIcon(const QColor &color, QWidget *parent);
