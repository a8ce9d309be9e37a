#pragma once

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

#include <optional>

// A QR code of a text, drawn as square modules over the whole (square) widget in the app bar's foreground
// colour of the current theme (or a colour set for it), on a transparent background. The encoder's
// defaults decide version and error correction; no quiet zone is drawn (the surface around it is one).
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeView(int side, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // Overrides the theme's colour (none: follow the theme).
    void setColor(std::optional<QColor> color);
    QColor moduleColor() const;

    // The encoded modules row by row (true = dark), side x side; empty when the text does not encode.
    const QVector<bool> &modules() const { return m_modules; }
    int moduleCount() const { return m_count; }

    // The module matrix of `text` (side written to `count`); empty when it cannot be encoded.
    static QVector<bool> encode(const QString &text, int *count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QVector<bool> m_modules;
    int m_count = 0;
    int m_side;
    std::optional<QColor> m_color;
};
