#include "app/views/chat/widget/render_emoji_widget.h"

#include "app/styles/f_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/theme/theme_manager.h"

namespace {

AppTheme emojiTheme()
{
    return ThemeManager::currentOrFallbackTheme();
}

} // namespace

// All cells in one painted widget: 75 emoji need no widget each.
class EmojiGrid : public QWidget {
public:
    explicit EmojiGrid(QStringList cells, RenderEmojiWidget *panel)
        : QWidget(nullptr), m_cells(std::move(cells)), m_panel(panel)
    {
        const int rows =
            (int(m_cells.size()) + RenderEmojiWidget::kColumns - 1) / RenderEmojiWidget::kColumns;
        const int width = RenderEmojiWidget::kColumns * RenderEmojiWidget::kCell +
                          (RenderEmojiWidget::kColumns - 1) * RenderEmojiWidget::kSpacing;
        const int height =
            rows > 0 ? rows * RenderEmojiWidget::kCell + (rows - 1) * RenderEmojiWidget::kSpacing : 0;
        setFixedSize(width + 2 * RenderEmojiWidget::kMargin, height + 2 * RenderEmojiWidget::kMargin);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

    const QStringList &cells() const { return m_cells; }

    QRect cellRect(int i) const
    {
        const int row = i / RenderEmojiWidget::kColumns;
        const int column = i % RenderEmojiWidget::kColumns;
        const int step = RenderEmojiWidget::kCell + RenderEmojiWidget::kSpacing;
        return QRect(RenderEmojiWidget::kMargin + column * step, RenderEmojiWidget::kMargin + row * step,
                     RenderEmojiWidget::kCell, RenderEmojiWidget::kCell);
    }

    int cellAt(const QPoint &pos) const
    {
        for (int i = 0; i < m_cells.size(); ++i) {
            if (cellRect(i).contains(pos))
                return i;
        }
        return -1;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(RenderEmojiWidget::emojiFontFor(font()));
        const AppTheme theme = emojiTheme();
        for (int i = 0; i < m_cells.size(); ++i) {
            const QRect rect = cellRect(i);
            if (i == m_pressed) {
                QColor highlight = theme.onSurface;
                highlight.setAlpha(28);
                QPainterPath path;
                path.addRoundedRect(rect, RenderEmojiWidget::kHighlightRadius,
                                    RenderEmojiWidget::kHighlightRadius);
                painter.fillPath(path, highlight);
            }
            painter.setPen(theme.onSurface);
            painter.drawText(rect, Qt::AlignCenter, m_cells[i]);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton ? cellAt(event->position().toPoint()) : -1;
        update();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int pressed = std::exchange(m_pressed, -1);
        update();
        if (pressed >= 0 && event->button() == Qt::LeftButton &&
            cellAt(event->position().toPoint()) == pressed)
            emit m_panel->emojiChosen(m_cells[pressed]);
    }

private:
    QStringList m_cells;
    RenderEmojiWidget *m_panel;
    int m_pressed = -1;
};

RenderEmojiWidget::RenderEmojiWidget(const QList<EmotionCategory> &data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emoji-panel"));
    auto *layout = new QVBoxLayout(this);
    // Below the thin top border.
    layout->setContentsMargins(0, 1, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    layout->addWidget(m_scroll);
    // Only selected character categories show; the picture sets of the catalogue are never selected.
    QStringList cells;
    for (const EmotionCategory &category : data) {
        if (category.selected && category.type == QLatin1String("emoj"))
            cells << category.nodes;
    }
    m_grid = new EmojiGrid(cells, this);
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
}

QFont RenderEmojiWidget::emojiFontFor(const QFont &base)
{
    QFont font = base;
    font.setPointSize(kEmojiPointSize);
    // Emoji in their colour faces, not a plain font's black-and-white ones.
    if (const QString emoji = FStyle::colourEmojiFamily(); !emoji.isEmpty())
        font.setFamilies({emoji, base.family()});
    return font;
}

QFont RenderEmojiWidget::emojiFont() const
{
    return emojiFontFor(font());
}

QStringList RenderEmojiWidget::cells() const
{
    return m_grid->cells();
}

QRect RenderEmojiWidget::cellRect(int i) const
{
    return m_grid->cellRect(i);
}

QWidget *RenderEmojiWidget::grid() const
{
    return m_grid;
}

void RenderEmojiWidget::paintEvent(QPaintEvent *)
{
    // The page's background with a 0.5 line in the divider colour on top.
    QPainter painter(this);
    const AppTheme theme = emojiTheme();
    painter.fillRect(rect(), theme.scaffoldBackground);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.divider, 0.5));
    painter.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}

void RenderEmojiWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}
