#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// One input line of the login-area forms: a leading icon, the field, and at most one small mark at the
// right (the phone field's clear mark, the password field's eye). A thin line runs under the row.
class LoginInputRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kIconSide = 22;
    static constexpr int kMarkSide = 20;

    // `iconPath` is an SVG drawn with the colour #000000, which `iconColor` replaces.
    LoginInputRow(const QString &iconPath, const QColor &iconColor, const QString &hint,
                  QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

    // A clear mark shown only while the field holds text; a tap empties the field (through `clearRequested`,
    // so the page decides what clearing means).
    QToolButton *addClearMark();
    // An eye mark: crossed while the text is hidden, open while it is shown. A tap emits `eyeToggled`;
    // the page decides and calls setTextHidden.
    QToolButton *addEyeMark();
    void setTextHidden(bool hidden);
    // Any other control at the right end of the row (the SMS code button); the row takes it over.
    void addTrailing(QWidget *widget);
    bool textHidden() const { return m_hidden; }

    // An SVG resource tinted to `color`, `side` pixels square (device pixel ratio of the screen).
    static QPixmap tintedIcon(const QString &path, const QColor &color, int side, qreal dpr = 1.0);

signals:
    void clearRequested();
    void eyeToggled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateClearMark();
    QToolButton *makeMark(const QString &name);
    void updateEyeIcon();

    QLabel *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_eye = nullptr;
    bool m_hidden = false;
};
