/*
 * Shows a list of entries beside a detail pane and keeps the two in step through one piece of
 * state, m_selection. A click goes to select(), which stores the title, and applySelection() then
 * gives the navigator the page to show, opens the detail side and repaints the entries. When the
 * page goes away by itself, the navigator's callback clears the selection and repaints. An entry
 * is identified by its title, while its page and icon are found by its position in titles().
 */
#include "app/find/find_view.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/locale_tool.h"
#include "app/views/meeting/meeting_page.h"
#include "app/views/my/bubble_mall_page.h"
#include "app/views/my/good_number_page.h"
#include "app/views/my/vip_view.h"
#include "app/views/uzone/circle_home.h"
#include "app/views/uzone/friend_circle_home.h"
#include "l10n/s.h"

namespace {

constexpr int kChevronGlyph = 0xE65B;
const QColor kHighlight(0xE6, 0xF0, 0xFF);
const QColor kHighlightText(0x0D, 0x3B, 0x8C);

// The page of an entry, by its place in FindView::titles().
QWidget *pageFor(const QString &title)
{
    // An unknown title gives -1 and so ends in the default branch with no page.
    switch (FindView::titles().indexOf(title)) {
    case 0:
        return new FriendCircleHome();
    case 1:
        return new MeetingPage;
    case 2:
        return new VipView;
    case 3:
        return new GoodNumberPage;
    case 4:
        return new BubbleMallPage;
    case 5:
        // Nothing else leads to the circle tab's home, so the tab offers it after the five fixed entries.
        return new CircleHome;
    default:
        return nullptr;
    }
}

// The entries' marks, drawn by the app: a coloured rounded square with a simple figure.
QPixmap entryIcon(int index)
{
    static const QColor fills[] = {QColor(0xFF, 0x8A, 0x00), QColor(0x1E, 0x9F, 0xFF),
                                   QColor(0xF5, 0xA6, 0x23), QColor(0xE9, 0x4B, 0x6B),
                                   QColor(0x2D, 0xC1, 0x8C), QColor(0x8E, 0x5C, 0xF2)};
    // The size is in logical pixels: at a ratio of 2 the pixmap has 56 by 56 real pixels, yet the
    // figures below are still drawn in coordinates from 0 to 28. The ratio has to be set before
    // the painter is opened for that to hold.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(28, 28) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so it must be cleared or the corners outside the
    // rounded square would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The remainder keeps the index inside the six colours; a seventh entry, index 6, would take
    // the first colour again.
    p.setBrush(fills[index % 6]);
    p.drawRoundedRect(QRectF(0, 0, 28, 28), 7, 7);
    p.setBrush(Qt::white);
    switch (index) {
    case 0:
        p.drawEllipse(QRectF(8, 8, 12, 12));
        break;
    case 1:
        p.drawRoundedRect(QRectF(6, 9, 12, 10), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(18, 14), QPointF(23, 10), QPointF(23, 18)}));
        break;
    case 2:
        p.drawPolygon(QPolygonF({QPointF(7, 11), QPointF(11, 8), QPointF(14, 12), QPointF(17, 8),
                                 QPointF(21, 11), QPointF(18, 20), QPointF(10, 20)}));
        break;
    case 3:
        p.drawPolygon(QPolygonF({QPointF(14, 6), QPointF(22, 13), QPointF(14, 22), QPointF(6, 13)}));
        break;
    case 5:
        p.drawEllipse(QRectF(6, 6, 9, 9));
        p.drawEllipse(QRectF(13, 6, 9, 9));
        p.drawEllipse(QRectF(9.5, 13, 9, 9));
        break;
    // Index 4, the chat bubbles, is drawn here too: a rounded box with a small tail below it.
    default:
        p.drawRoundedRect(QRectF(6, 8, 16, 11), 5, 5);
        p.drawPolygon(QPolygonF({QPointF(10, 18), QPointF(9, 22), QPointF(14, 18)}));
        break;
    }
    return pixmap;
}

// A compass, the placeholder's picture.
QPixmap compass(const QColor &color)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(64, 64) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3));
    p.drawEllipse(QRectF(6, 6, 52, 52));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The needle is a thin diamond around the centre (32, 32): its tips lie 10 away from it on
    // each axis and its side corners 4.
    p.drawPolygon(QPolygonF({QPointF(42, 22), QPointF(36, 36), QPointF(22, 42), QPointF(28, 28)}));
    return pixmap;
}

} // namespace

QString FindView::title() const
{
    return S::current()->dynamics_home_recommend_title();
}

QStringList FindView::titles()
{
    const S *s = S::current();
    // The order is a contract: pageFor() and entryIcon() choose by position, so an entry that is
    // moved or inserted here needs the same change in both.
    return {s->contact_info_circle_tip(), s->find_online_meeting(), s->vip_center(), s->good_number(),
            s->my_chat_bubbles(),         s->tab_bar_circle()};
}

QString FindView::placeholderText()
{
    return S::current()->find_placeholder();
}

FindView::FindView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FindView"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();

    auto *list = new QWidget;
    m_list = list;
    list->setObjectName(QStringLiteral("find-list"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto *heading = new QLabel(title(), list);
    m_heading = heading;
    // Plain text keeps the label from interpreting markup in the string, which its default format
    // would do.
    heading->setTextFormat(Qt::PlainText);
    heading->setContentsMargins(20, 0, 20, 12);
    QFont hf = heading->font();
    hf.setPixelSize(24);
    hf.setBold(true);
    heading->setFont(hf);
    column->addWidget(heading);
    auto *divider = new QWidget(list);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, theme.divider);
    divider->setPalette(dp);
    column->addWidget(divider);
    const QStringList names = titles();
    for (int i = 0; i < names.size(); ++i) {
        auto *entry = new QPushButton(list);
        entry->setObjectName(QStringLiteral("find-entry"));
        // The title property is the entry's key: entry() searches by it and paintEntries()
        // compares it with the selection.
        entry->setProperty("title", names[i]);
        entry->setFlat(true);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setFixedHeight(56);
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(20, 0, 16, 0);
        row->setSpacing(12);
        auto *icon = new QLabel(entry);
        icon->setPixmap(entryIcon(i));
        auto *text = new QLabel(names[i], entry);
        text->setObjectName(QStringLiteral("find-entry-title"));
        text->setTextFormat(Qt::PlainText);
        QFont tf = text->font();
        tf.setPixelSize(16);
        text->setFont(tf);
        auto *chevron = new QLabel(entry);
        chevron->setPixmap(FStyle::iconfontPixmap(kChevronGlyph, 16, QColor(0x99, 0x99, 0x99)));
        // The labels lie on top of the button and would take the mouse events themselves; this
        // lets clicks through to the button.
        for (QLabel *l : {icon, text, chevron})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        // The stretch gives the title all spare width and so pushes the chevron to the right edge.
        row->addWidget(text, 1);
        row->addWidget(chevron);
        // The click handler keeps its own copy, since the list of names ends with the constructor.
        const QString title = names[i];
        connect(entry, &QPushButton::clicked, this, [this, title] { select(title); });
        column->addWidget(entry);
        m_entries << entry;
    }
    // Takes the height left over, so the entries stay together at the top.
    column->addStretch(1);

    auto *placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("find-placeholder"));
    auto *pc = new QVBoxLayout(placeholder);
    pc->addStretch(1);
    auto *picture = new QLabel(placeholder);
    picture->setPixmap(compass(QColor(0xB8, 0xBF, 0xCC)));
    picture->setAlignment(Qt::AlignCenter);
    pc->addWidget(picture);
    m_placeholderText = new QLabel(placeholderText(), placeholder);
    m_placeholderText->setTextFormat(Qt::PlainText);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setStyleSheet(QStringLiteral("color: #999999;"));
    pc->addWidget(m_placeholderText);
    pc->addStretch(1);
    // Translates the placeholder again on a language change; the view as context ends the
    // connection when it is destroyed.
    connect(&LocaleTool::instance(), &LocaleTool::changed, this,
            [this] { m_placeholderText->setText(placeholderText()); });

    // The callback uses m_workspace, which is assigned only after this statement, so it must not
    // run before the constructor has got that far.
    m_detail = new DesktopDetailNavigator(placeholder, std::nullopt, [this] {
        // The entry's page went away: back to the placeholder, nothing highlighted.
        m_selection.reset();
        m_workspace->setShowDetail(false);
        paintEntries();
    });
    m_workspace = new DesktopWorkspace(list, m_detail, false, this);
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
    // Gives the entries their first colours; it needs m_list, m_heading and m_entries to be
    // filled. Later calls come from selection and theme changes.
    paintEntries();
    if (ThemeManager *themes = ThemeManager::instance())
        connect(themes, &ThemeManager::changed, this, &FindView::paintEntries);
}

QPushButton *FindView::entry(const QString &title) const
{
    for (QPushButton *e : m_entries)
        if (e->property("title").toString() == title)
            return e;
    return nullptr;
}

void FindView::select(const QString &title)
{
    // A title that is not in the current list is ignored and leaves the selection as it was.
    if (!titles().contains(title))
        return;
    m_selection = title;
    applySelection();
}

void FindView::applySelection()
{
    if (m_selection) {
        const QString title = *m_selection;
        // The title serves as the page's key and is also captured by value in the builder, which
        // therefore does not depend on m_selection still being set when it runs.
        m_detail->setPage(Navigator::KeyedPage{title, [title] { return pageFor(title); }});
    } else {
        m_detail->setPage(std::nullopt);
    }
    m_workspace->setShowDetail(m_selection.has_value());
    paintEntries();
}

// Derives all colours afresh from the theme and m_selection, so callers change the state first and
// then call this; no entry has to be reset separately.
void FindView::paintEntries()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // A plain widget does not fill its background by default, so without this the palette colour
    // set below would not show.
    m_list->setAutoFillBackground(true);
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Window, theme.card);
    m_list->setPalette(lp);
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(theme.onSurface.name()));
    // The chosen entry: pale blue with dark blue text (light), the secondary container colours (dark).
    const QColor fill = theme.dark ? QColor(0x2A, 0x3B, 0x55) : kHighlight;
    const QColor fillText = theme.dark ? QColor(0xD4, 0xE3, 0xFF) : kHighlightText;
    for (QPushButton *e : m_entries) {
        // The selection is tested before it is dereferenced; with none, no entry counts as chosen.
        const bool chosen = m_selection && e->property("title").toString() == *m_selection;
        // Each call replaces the button's whole style sheet, which is why both variants repeat the
        // missing border and the second one removes the fill.
        e->setStyleSheet(
            chosen
                ? QStringLiteral("QPushButton#find-entry { background: %1; border: none; }").arg(fill.name())
                : QStringLiteral("QPushButton#find-entry { border: none; }"));
        // The title is a separate label and not the button's own text, so it gets its colour here.
        if (auto *text = e->findChild<QLabel *>(QStringLiteral("find-entry-title")))
            text->setStyleSheet(
                QStringLiteral("color: %1;").arg((chosen ? fillText : theme.onSurface).name()));
    }
}
