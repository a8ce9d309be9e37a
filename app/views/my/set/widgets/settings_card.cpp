/*
 * Draws a settings card: a rounded box in the theme's card colour that stacks rows and thin
 * dividers in the order they are added. The caller decides where a divider goes. Colours are
 * fetched at each paint, so a repaint is enough to follow the theme.
 */
#include "app/views/my/set/widgets/settings_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"

namespace {

// Half a pixel, centred in its 15 + 15 of space.
class SettingsCardDivider : public QWidget {
public:
    explicit SettingsCardDivider(QWidget *parent) : QWidget(parent)
    {
        // With 15 on each side this is 2 * 15 + 1 = 31 high.
        setFixedHeight(2 * SettingsCard::kDividerSpace + 1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeManager::currentOrFallbackTheme().divider, 0.5));
        // A 0.5 pen centred on 15.25 covers 15 to 15.5.
        const qreal y = SettingsCard::kDividerSpace + 0.25;
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
};

} // namespace

SettingsCard::SettingsCard(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_column->setSpacing(0);
}

// The card becomes the row's parent and so deletes it along with itself.
void SettingsCard::addRow(QWidget *row)
{
    row->setParent(this);
    m_column->addWidget(row);
}

void SettingsCard::addDivider()
{
    m_column->addWidget(new SettingsCardDivider(this));
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, ThemeManager::currentCardColor());
}
