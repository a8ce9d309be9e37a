/*
 * Draws the bar of chat actions and supplies the entries for it. The bar filters the entries once
 * in its constructor, makes one button for each that remains, and turns a button's click into a
 * signal carrying the entry's key. It places the buttons by hand instead of through a layout,
 * again on every resize. Each button derives its geometry and font from its current size whenever
 * asked, so nothing is cached that could go stale.
 */
#include "app/views/chat/widget/desktop_chat_actions.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

#include "app/theme/theme_manager.h"
#include "app/views/chat/widget/desktop_chat_action_button.h"
#include "app/views/chat/widget/widget_icons.h"
#include "l10n/s.h"

namespace {

AppTheme currentTheme()
{
    return ThemeManager::currentOrFallbackTheme();
}

// Highlight strengths of the text colour over the bar.
constexpr int kHoverAlpha = 16;
constexpr int kPressAlpha = 32;

// Compares the key and not the translated name, so the filter works the same in every language.
bool leftOut(const QString &key)
{
    return key == QLatin1String("camera") || key == QLatin1String("location");
}

// Takes the font by value, so the widget's own font stays unchanged.
QFont withPixelSize(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// ---- DesktopChatActionButton ----

DesktopChatActionButton::DesktopChatActionButton(const QString &name, const QString &iconPath,
                                                 QWidget *parent)
    : QAbstractButton(parent), m_iconPath(iconPath), m_icon(iconPath)
{
    setText(name);
    setToolTip(name);
    setAccessibleName(name);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// Centres icon, gap and name as one block. With a button 68 high and a text line of 15, the block
// is 38 + 6 + 15 = 59 and starts at (68 - 59) / 2 = 4. The line height is taken at the full name
// size even when the name is drawn smaller, so icons of neighbouring buttons stay level. A button
// too low for the block starts it at 0.
int DesktopChatActionButton::contentTop() const
{
    const int lineHeight = QFontMetrics(withPixelSize(font(), kNamePixelSize)).height();
    const int contentHeight = DesktopChatActions::kIconSize + DesktopChatActions::kIconTextGap + lineHeight;
    return std::max(0, (height() - contentHeight) / 2);
}

QRect DesktopChatActionButton::iconRect() const
{
    // In a button narrower than 38 the icon shrinks to the width but stays centred in its 38 high
    // slot: at width 30 it is 30 square and sits 4 lower, so the name does not move.
    const int side = std::min(DesktopChatActions::kIconSize, width());
    return QRect((width() - side) / 2, contentTop() + (DesktopChatActions::kIconSize - side) / 2, side, side);
}

QRect DesktopChatActionButton::nameRect() const
{
    const int lineHeight = QFontMetrics(withPixelSize(font(), kNamePixelSize)).height();
    const int top = contentTop() + DesktopChatActions::kIconSize + DesktopChatActions::kIconTextGap;
    return QRect(kNameInset, top, std::max(0, width() - 2 * kNameInset), lineHeight);
}

// Steps down one pixel at a time from 12 and stops at the first size that fits, or at 9 whether it
// fits or not. Such a name is left for shownName() to shorten.
QFont DesktopChatActionButton::nameFont() const
{
    const int available = nameRect().width();
    QFont font = withPixelSize(this->font(), kNamePixelSize);
    while (font.pixelSize() > kMinNamePixelSize && QFontMetrics(font).horizontalAdvance(text()) > available)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// Measures with the same font and width that paintEvent uses; otherwise the ellipsis could come
// too early or too late.
QString DesktopChatActionButton::shownName() const
{
    return QFontMetrics(nameFont()).elidedText(text(), Qt::ElideRight, nameRect().width());
}

QSize DesktopChatActionButton::sizeHint() const
{
    const int lineHeight = QFontMetrics(withPixelSize(font(), kNamePixelSize)).height();
    return {DesktopChatActions::kMaxButtonWidth,
            DesktopChatActions::kIconSize + DesktopChatActions::kIconTextGap + lineHeight};
}

QSize DesktopChatActionButton::minimumSizeHint() const
{
    return {DesktopChatActions::kIconSize, sizeHint().height()};
}

void DesktopChatActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = currentTheme();
    if (isDown() || underMouse()) {
        QColor highlight = theme.onSurface;
        // A pressed button is usually hovered too, so the pressed state is tested first and gets
        // the stronger tint.
        highlight.setAlpha(isDown() ? kPressAlpha : kHoverAlpha);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), DesktopChatActions::kRadius, DesktopChatActions::kRadius);
        painter.fillPath(path, highlight);
    }
    // QIcon keeps the image's proportions inside the square and picks the device pixel ratio itself.
    m_icon.paint(&painter, iconRect(), Qt::AlignCenter);
    painter.setFont(nameFont());
    painter.setPen(theme.onSurface);
    painter.drawText(nameRect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shownName());
}

void DesktopChatActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange)
        update();
}

// ---- DesktopChatActions ----

DesktopChatActions::DesktopChatActions(const QList<ChatActionOption> &options, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-actions"));
    initChatWidgetIcons();
    for (const ChatActionOption &option : options) {
        if (!leftOut(option.key))
            m_shown << option;
    }
    if (m_shown.isEmpty()) {
        // Nothing to offer: no space taken in any layout.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The constructor returns right after this, so an empty bar has no buttons and no theme
        // connection. The size hints, layoutButtons() and paintEvent() each handle the empty case
        // themselves.
        setFixedSize(0, 0);
        return;
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    for (const ChatActionOption &option : std::as_const(m_shown)) {
        auto *button = new DesktopChatActionButton(option.name, option.icon, this);
        // The lambda keeps its own copy of the key, because the loop variable is gone by the time
        // of a click.
        const QString key = option.key;
        connect(button, &QAbstractButton::clicked, this, [this, key] { emit actionChosen(key); });
        m_buttons << button;
    }
    // Without a manager the bar merely misses repaints on theme changes. With `this` as context
    // the connection ends together with the bar.
    if (ThemeManager *manager = ThemeManager::instance()) {
        connect(manager, &ThemeManager::changed, this, [this] {
            update();
            for (QAbstractButton *button : std::as_const(m_buttons))
                button->update();
        });
    }
    layoutButtons();
}

QList<QAbstractButton *> DesktopChatActions::buttons() const
{
    return m_buttons;
}

QSize DesktopChatActions::sizeHint() const
{
    if (m_shown.isEmpty())
        return {0, 0};
    return {2 * kPaddingX + kMaxButtonWidth * int(m_shown.size()), kHeight};
}

// Counts each button at icon width only. Six buttons need at least 16 + 6 × 38 = 244, against the
// 16 + 6 × 96 = 592 that sizeHint() asks for.
QSize DesktopChatActions::minimumSizeHint() const
{
    if (m_shown.isEmpty())
        return {0, 0};
    return {2 * kPaddingX + kIconSize * int(m_shown.size()), kHeight};
}

void DesktopChatActions::layoutButtons()
{
    // Also guards the division by `count` below.
    if (m_buttons.isEmpty())
        return;
    const int count = int(m_buttons.size());
    // With six buttons in a bar 375 wide, the row is 375 - 16 = 359, each button gets 359 / 6 = 59
    // and 5 pixels stay free. In a bar 800 wide the row stops at 6 × 96 = 576. A bar narrower than
    // its padding gives 0, not a negative width.
    const int rowWidth = std::clamp(width() - 2 * kPaddingX, 0, kMaxButtonWidth * count);
    // Equal shares; what does not divide evenly stays unused at the row's right end.
    const int buttonWidth = rowWidth / count;
    const int buttonHeight = std::max(0, height() - 2 * kPaddingY);
    for (int i = 0; i < count; ++i)
        m_buttons[i]->setGeometry(kPaddingX + i * buttonWidth, kPaddingY, buttonWidth, buttonHeight);
}

void DesktopChatActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DesktopChatActions::paintEvent(QPaintEvent *)
{
    if (m_shown.isEmpty())
        return;
    QPainter painter(this);
    const AppTheme theme = currentTheme();
    painter.fillRect(rect(), theme.scaffoldBackground);
    // A hairline of one device pixel (half a logical pixel on a double-density screen).
    painter.fillRect(QRectF(0, 0, width(), 1.0 / devicePixelRatioF()), theme.divider);
}

void DesktopChatActions::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

QList<ChatActionOption> chatPlusOptions(bool oneToOne)
{
    initChatWidgetIcons();
    const S *s = S::current();
    // Builds the resource path from the short name: "photo" becomes
    // ":/assets/images/chat/plus_photo.svg".
    const auto icon = [](const char *name) {
        return QStringLiteral(":/assets/images/chat/plus_%1.svg").arg(QLatin1String(name));
    };
    QList<ChatActionOption> options{
        {QStringLiteral("photo"), s->chat_bottom_choose_options_photo(), icon("photo")},
        {QStringLiteral("camera"), s->chat_bottom_choose_options_camera(), icon("camera")},
    };
    // Appended at this point so that it lands between "camera" and "file". A one-to-one chat gets
    // seven entries, other chats six; DesktopChatActions then drops "camera" and shows six or
    // five.
    if (oneToOne)
        options << ChatActionOption{QStringLiteral("media"), s->chat_bottom_choose_options_media(),
                                    icon("media")};
    options << ChatActionOption{QStringLiteral("file"), s->chat_bottom_choose_options_file(), icon("file")}
            << ChatActionOption{QStringLiteral("business_card"),
                                s->chat_bottom_choose_options_business_card(), icon("business_card")}
            << ChatActionOption{QStringLiteral("favorite"), s->chat_bottom_choose_options_favorite(),
                                icon("favorite")}
            << ChatActionOption{QStringLiteral("red"), s->chat_bottom_choose_options_red(), icon("red")};
    return options;
}
