#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QIcon>
#include <QRect>

// One labelled icon button of the chat's "+" bar: the icon fitted into 38 × 38, 6 below it the name on one
// line, and a rounded highlight while hovered or pressed. A name wider than the button is drawn smaller,
// down to kMinNamePixelSize, and only then cut short with an ellipsis.
class DesktopChatActionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kNamePixelSize = 12;
    static constexpr int kMinNamePixelSize = 9;
    // Kept free on either side of the name.
    static constexpr int kNameInset = 2;

    DesktopChatActionButton(const QString &name, const QString &iconPath, QWidget *parent = nullptr);

    QString iconPath() const { return m_iconPath; }
    // Where the icon and the name go at the current size, the font the name is drawn in and the name as
    // drawn (elided when even the smallest font is too wide).
    QRect iconRect() const;
    QRect nameRect() const;
    QFont nameFont() const;
    QString shownName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int contentTop() const;

    QString m_iconPath;
    QIcon m_icon;
};
