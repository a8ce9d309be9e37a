/*
 * Turns a text into a matrix of dark and light modules with libqrencode and paints it as filled
 * squares. setText() encodes once and keeps the matrix, so a repaint or a change of colour only
 * draws again.
 */
#include "app/components/qr_code_view.h"

#include <QPainter>

#include <algorithm>

#include <qrencode.h>

#include "app/theme/theme_manager.h"

QrCodeView::QrCodeView(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setObjectName(QStringLiteral("QrCodeView"));
    setFixedSize(side, side);
}

QSize QrCodeView::sizeHint() const
{
    return QSize(m_side, m_side);
}

QVector<bool> QrCodeView::encode(const QString &text, int *count)
{
    QVector<bool> modules;
    *count = 0;
    const QByteArray utf8 = text.toUtf8();
    // The explicit length makes the encoder take the UTF-8 as raw bytes; version 0 lets the
    // library choose the symbol size.
    QRcode *code = QRcode_encodeData(
        int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0, QR_ECLEVEL_L);
    if (!code)
        return modules;
    const int width = code->width;
    modules.resize(qsizetype(width) * width);
    // Only the lowest bit of a byte says dark or light; the library keeps other facts about the
    // module in the rest.
    for (int i = 0; i < width * width; ++i)
        modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    *count = width;
    return modules;
}

void QrCodeView::setText(const QString &text)
{
    // A text that gave no modules is encoded again when it is set again.
    if (text == m_text && !m_modules.isEmpty())
        return;
    m_text = text;
    m_modules = encode(text, &m_count);
    update();
}

void QrCodeView::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

QColor QrCodeView::moduleColor() const
{
    return m_color ? *m_color : ThemeManager::currentOrFallbackTheme().appBarForeground;
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    // Also keeps the division by m_count below from dividing by zero.
    if (m_count <= 0)
        return;
    QPainter painter(this);
    const QColor color = moduleColor();
    const int side = std::min(width(), height());
    // Whole pixels per module keep the edges sharp; the code is centred in what is left over.
    const int unit = std::max(1, side / m_count);
    // With a side of 200 and 29 modules, unit is 6, drawn is 174 and both offsets are 13.
    const int drawn = unit * m_count;
    const int x0 = (width() - drawn) / 2;
    const int y0 = (height() - drawn) / 2;
    for (int row = 0; row < m_count; ++row) {
        for (int col = 0; col < m_count; ++col) {
            if (m_modules[row * m_count + col])
                painter.fillRect(x0 + col * unit, y0 + row * unit, unit, unit, color);
        }
    }
}
