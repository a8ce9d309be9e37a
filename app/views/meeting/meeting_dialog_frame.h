#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The frame of the meeting entry dialogs: a rounded card of the theme's card colour with a title, input
// fields and one full-width accent button, laid out top to bottom in `column()`. The content scrolls when
// the frame is capped below its height (setMaxHeightShare).
class MeetingDialogFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit MeetingDialogFrame(QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // The frame grows to at most this share of its window's height (0: no cap).
    void setMaxHeightShare(double share) { m_maxHeightShare = share; }

    // Closes the dialog on whichever navigator shows it.
    void dismiss();

protected:
    QVBoxLayout *column() const { return m_column; }
    QLabel *addTitle(const QString &text, Qt::Alignment alignment);
    QLineEdit *addField(const QString &hint, const QString &objectName);
    QPushButton *addButton(const QString &text, const QString &objectName);
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    double m_maxHeightShare = 0;
};
