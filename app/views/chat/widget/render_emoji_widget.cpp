#include "app/views/chat/widget/render_emoji_widget.h"

#include "app/styles/f_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/desktop/desktop_scroll_region.h"
#include "app/theme/theme_manager.h"

namespace {

AppTheme emojiTheme()
{
    return ThemeManager::currentOrFallbackTheme();
}

} // namespace

// All cells in one painted widget: 75 emoji need no widget each. The grid takes the width the panel
// gives it: as many columns as whole cells fit, the cells widened to share what is left, so the rows
// reach from margin to margin; its height follows from that width.
class EmojiGrid : public QWidget {
public:
    explicit EmojiGrid(QStringList cells, RenderEmojiWidget *panel)
        : QWidget(nullptr), m_cells(std::move(cells)), m_panel(panel)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // Until the panel lays it out, the grid has the width of the default number of columns.
        resize(sizeHint());
    }

    const QStringList &cells() const { return m_cells; }

    static int columnsFor(int width)
    {
        const int inner = width - 2 * RenderEmojiWidget::kMargin;
        const int step = RenderEmojiWidget::kCell + RenderEmojiWidget::kSpacing;
        return std::max(1, (inner + RenderEmojiWidget::kSpacing) / step);
    }

    int columns() const { return columnsFor(width()); }

    QSize sizeHint() const override
    {
        const int columns = RenderEmojiWidget::kColumns;
        const int width = 2 * RenderEmojiWidget::kMargin + columns * RenderEmojiWidget::kCell +
                          (columns - 1) * RenderEmojiWidget::kSpacing;
        return QSize(width, heightForWidth(width));
    }

    // One column at least; the height follows the width the scroll area gives (heightForWidth).
    QSize minimumSizeHint() const override
    {
        return QSize(2 * RenderEmojiWidget::kMargin + RenderEmojiWidget::kCell, 0);
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const int columns = columnsFor(width);
        const int rows = (int(m_cells.size()) + columns - 1) / columns;
        const int height =
            rows > 0 ? rows * RenderEmojiWidget::kCell + (rows - 1) * RenderEmojiWidget::kSpacing : 0;
        return height + 2 * RenderEmojiWidget::kMargin;
    }

    QRect cellRect(int i) const
    {
        const int columns = this->columns();
        const int row = i / columns;
        const int column = i % columns;
        // Column edges spread the free width evenly; every cell is at least kCell wide.
        const int inner = std::max(RenderEmojiWidget::kCell, width() - 2 * RenderEmojiWidget::kMargin);
        const int pitch = inner + RenderEmojiWidget::kSpacing;
        const int left = RenderEmojiWidget::kMargin + column * pitch / columns;
        const int right =
            RenderEmojiWidget::kMargin + (column + 1) * pitch / columns - RenderEmojiWidget::kSpacing;
        const int top =
            RenderEmojiWidget::kMargin + row * (RenderEmojiWidget::kCell + RenderEmojiWidget::kSpacing);
        return QRect(left, top, right - left, RenderEmojiWidget::kCell);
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
    // Only selected character categories show; the picture sets of the catalogue are never selected.
    QStringList cells;
    for (const EmotionCategory &category : data) {
        if (category.selected && category.type == QLatin1String("emoj"))
            cells << category.nodes;
    }
    m_grid = new EmojiGrid(cells, this);
    // The app's desktop scrolling: the grid fills the whole width and the one bar of the region lies over
    // the right margin, shown while there are more rows than fit.
    QScrollArea *scroll = nullptr;
    m_region = new DesktopScrollRegion(
        [this, &scroll](QWidget *, QScrollBar *) {
            scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
            scroll->setWidgetResizable(true);
            scroll->setWidget(m_grid);
            // Both after setWidget, which turns the widget's own filling on.
            scroll->viewport()->setAutoFillBackground(false);
            m_grid->setAutoFillBackground(false);
            return scroll;
        },
        this);
    m_scroll = scroll;
    layout->addWidget(m_region);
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

int RenderEmojiWidget::columns() const
{
    return m_grid->columns();
}

QScrollBar *RenderEmojiWidget::scrollBar() const
{
    return m_region->scrollBar();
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
