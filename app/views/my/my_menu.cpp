/*
 * Builds a scrolling column of custom-painted buttons and keeps it in step with the interface
 * language, UserInfoVm and the destination chosen by the owner. A click on the user tile or a row
 * goes out through m_onSelect; the highlight moves when setDestination() stores the answer in
 * m_destination and updates the rows held in m_entries. UserInfoVm::changed leads to updateUser(),
 * and a language change to retranslate(), which ends in updateUser() because the account line
 * mixes translated text with user data. The constructor fills m_entries before calling
 * retranslate() and setDestination(), since both walk that map.
 */
#include "app/views/my/my_menu.h"
#include "app/components/theme_divider.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

#include "app/components/cached_network_image.h"
#include "app/components/elided_label.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/provider/user_info_vm.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/theme/theme_constants.h"
#include "l10n/s.h"

namespace my_menu_parts {

constexpr int kEntryHeight = 44;

// One destination row: icon and title, a soft accent fill when it is the chosen one.
class MenuEntry : public QAbstractButton {
public:
    MenuEntry(DesktopMyDestination destination, QWidget *parent)
        : QAbstractButton(parent), m_destination(destination)
    {
        setCheckable(true);
        // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity stays
        // off: setDestination() must be able to clear every row when no destination is chosen.
        setAutoExclusive(false);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kEntryHeight);
        setObjectName(QStringLiteral("my-menu-") + desktop_my_destination::name(destination));
    }

    // The width is only a suggestion for the layout; the height repeats the fixed height so that
    // both agree.
    QSize sizeHint() const override { return QSize(200, kEntryHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The painted box is inset from the widget by 8 pixels at the sides and 2 above and below,
        // so neighbouring highlights keep a 4 pixel gap although the rows touch.
        const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
        // A default QColor is invalid and stands for "no fill". The checked state is tested first,
        // so hovering over the chosen row does not change its accent fill.
        QColor fill;
        if (isChecked()) {
            fill = theme_constants::accentColor;
            fill.setAlpha(0x24);
        } else if (underMouse()) {
            fill = palette().color(QPalette::Mid);
            fill.setAlpha(0x70);
        }
        if (fill.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(box, 8, 8);
        }
        // The focus outline is drawn separately from the fill, so keyboard focus shows on a
        // chosen, a hovered and a plain row alike.
        if (hasFocus()) {
            p.setPen(QPen(theme_constants::accentColor, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 8, 8);
        }
        const QColor ink = isChecked() ? theme_constants::accentColor : palette().color(QPalette::WindowText);
        // In a row 240 wide and 44 high the box runs from 8 to 232 across and 2 to 42 down, which
        // puts the 20 pixel icon at x 20 to 40 and y 12 to 32.
        const QRectF iconBox(box.left() + 12, box.center().y() - 10, 20, 20);
        MyMenu::paintIcon(p, iconBox, m_destination, ink);
        QFont f = font();
        f.setPixelSize(int(FStyle::fontSize14()));
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(ink);
        // The 20 taken off the width is the 12 pixel gap after the icon plus 8 pixels kept free at
        // the right: in the 240 wide row the text runs from 52 to 224. Longer titles are elided to
        // that width.
        const QRectF textBox(iconBox.right() + 12, box.top(), box.right() - iconBox.right() - 20,
                             box.height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textBox.width())));
    }
    void enterEvent(QEnterEvent *event) override
    {
        // paintEvent() reads underMouse(), so entering and leaving must each ask for a repaint or
        // the hover fill would appear late or linger.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    DesktopMyDestination m_destination;
};

// The user tile is a button around its avatar and two lines of text.
class UserTile : public QAbstractButton {
public:
    explicit UserTile(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("my-menu-user"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // The layout is installed by MyMenu after construction, hence the null test. The fallback
    // height of 67 equals the 43 pixel avatar plus the 12 pixel margins above and below it.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 67); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Avatar and labels are child widgets that paint themselves, so an idle tile has nothing
        // of its own to draw.
        if (!underMouse() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Mid);
        fill.setAlpha(0x70);
        // Outline and fill are chosen independently: focus gives the accent outline, hover the
        // grey fill, and both can show in one rounded box.
        p.setPen(hasFocus() ? QPen(theme_constants::accentColor, 1) : Qt::NoPen);
        p.setBrush(underMouse() ? fill : Qt::transparent);
        p.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 8, 8);
    }
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// A one-pixel rule in the theme's divider colour (a plain frame line would take the text colour).
QWidget *hairline(QWidget *parent)
{
    return new ThemeDivider(parent);
}

} // namespace my_menu_parts

MyMenu::MyMenu(std::optional<DesktopMyDestination> destination, SelectHandler onSelect, QWidget *parent)
    : QWidget(parent), m_destination(destination), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("MyMenu"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Created without a parent because the scroll area takes ownership of it further down.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("my-menu-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);

    m_heading = new QLabel(content);
    m_heading->setObjectName(QStringLiteral("my-menu-heading"));
    m_heading->setTextFormat(Qt::PlainText);
    QFont headingFont = m_heading->font();
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    font_scale::tag(m_heading, 20);
    m_heading->setContentsMargins(20, 0, 20, 12);
    column->addWidget(m_heading);

    m_userTile = new my_menu_parts::UserTile(content);
    auto *tileRow = new QHBoxLayout(m_userTile);
    tileRow->setContentsMargins(20, 12, 20, 12);
    tileRow->setSpacing(12);
    m_avatarHolder = new QWidget(m_userTile);
    m_avatarHolder->setFixedSize(43, 43);
    // Mouse events pass through the avatar and the labels to the tile, so the whole area acts as
    // one button.
    m_avatarHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layout attaches itself to the holder. rebuildAvatar() later fetches it through layout()
    // to insert the picture, so it has to exist before the first updateUser().
    new QStackedLayout(m_avatarHolder);
    tileRow->addWidget(m_avatarHolder);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    m_nickname = new ElidedLabel(m_userTile);
    m_nickname->setObjectName(QStringLiteral("my-menu-nickname"));
    m_nickname->setTextFormat(Qt::PlainText);
    QFont nickFont = m_nickname->font();
    nickFont.setWeight(QFont::DemiBold);
    m_nickname->setFont(nickFont);
    font_scale::tag(m_nickname, 16);
    m_account = new ElidedLabel(m_userTile);
    font_scale::tag(m_account, 14);
    m_account->setObjectName(QStringLiteral("my-menu-account"));
    m_account->setTextFormat(Qt::PlainText);
    m_account->setForegroundRole(QPalette::PlaceholderText);
    for (QLabel *label : {m_nickname, m_account}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // One line each, cut with an ellipsis instead of widening the menu.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        names->addWidget(label);
    }
    tileRow->addLayout(names, 1);
    // The tile is not checkable, so unlike the rows below it has no highlight to put back after a
    // click.
    connect(m_userTile, &QAbstractButton::clicked, this, [this] {
        if (m_onSelect)
            m_onSelect(DesktopMyDestination::profile);
    });
    column->addWidget(m_userTile);

    column->addSpacing(8);
    column->addWidget(my_menu_parts::hairline(content));
    column->addSpacing(8);

    for (DesktopMyDestination d : desktop_my_destination::all) {
        // The divider goes directly before the wallet row, wherever the list of destinations
        // places it, so reordering that list moves the divider along.
        if (d == DesktopMyDestination::wallet) {
            column->addSpacing(8);
            auto *line = my_menu_parts::hairline(content);
            line->setObjectName(QStringLiteral("my-menu-wallet-divider"));
            column->addWidget(line);
            column->addSpacing(8);
        }
        auto *entry = new my_menu_parts::MenuEntry(d, content);
        connect(entry, &QAbstractButton::clicked, this, [this, d, entry] {
            // The highlight follows the owner's choice, not the tap.
            entry->setChecked(m_destination == d);
            if (m_onSelect)
                m_onSelect(d);
        });
        m_entries[d] = entry;
        column->addWidget(entry);
    }
    column->addStretch(1);

    // QScrollArea::setWidget() takes ownership of the content, so this builder can serve a single
    // area. With a resizable widget the content follows the viewport's width, and the closing
    // stretch takes up spare height.
    auto *region = new DesktopScrollRegion([content](QWidget *, QScrollBar *) {
        auto *area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(content);
        return area;
    });
    outer->addWidget(region);

    // Passing this as the receiver lets Qt drop the connection when the menu is destroyed,
    // although the UserInfoVm instance may live on.
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &MyMenu::updateUser);
    retranslate();
    updateUser();
    setDestination(m_destination);
}

QAbstractButton *MyMenu::entry(DesktopMyDestination destination) const
{
    // Uses find() because operator[] would insert a null button, which the loops over m_entries
    // would then dereference. A destination without a row yields nullptr.
    const auto it = m_entries.find(destination);
    return it == m_entries.end() ? nullptr : it->second;
}

void MyMenu::setDestination(std::optional<DesktopMyDestination> destination)
{
    m_destination = destination;
    // An empty optional compares unequal to every destination, so passing std::nullopt clears all
    // highlights. Setting the state from code does not emit clicked, so the owner is not called
    // back.
    for (const auto &[d, button] : m_entries)
        button->setChecked(destination == d);
}

void MyMenu::changeEvent(QEvent *event)
{
    // Qt delivers this event to widgets when a translator is installed or removed; the texts were
    // set by hand, so they have to be fetched again.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MyMenu::retranslate()
{
    const S &s = *S::current();
    m_heading->setText(s.tab_bar_me());
    for (const auto &[d, button] : m_entries)
        button->setText(desktop_my_destination::title(d, s));
    updateUser();
}

void MyMenu::updateUser()
{
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    m_nickname->setText(user.nickname.value_or(QString()));
    // "账号: " and the account; "账号:" alone when the record has none.
    const QString account = user.accountNumber.value_or(QString());
    m_account->setText(account.isEmpty() ? S::current()->my_account()
                                         : S::current()->my_account() + QLatin1Char(' ') + account);
    m_userTile->setAccessibleName(S::current()->my_user_info());
    // The picture widget is replaced only when there is none yet or the uid differs, so a changed
    // nickname or language leaves it in place.
    if (!m_avatar || m_avatarUid != user.uid())
        rebuildAvatar();
}

void MyMenu::rebuildAvatar()
{
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    // Deleting the old widget also takes it out of the holder's layout, and deleting null on the
    // first call does nothing. The pointer is reassigned below before anyone can read it.
    delete m_avatar;
    m_avatarUid = user.uid();
    m_avatar = new HttpHeaderNetWorkImage(m_avatarUid, 43, 43, {}, m_avatarHolder);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatarHolder->layout()->addWidget(m_avatar);
}

// All icons are drawn on a 20 by 20 grid that is scaled to the box. The pen scales too: its width
// of 1.6 becomes 3.2 in a 40 pixel box. The painter's state is saved and restored because
// MenuEntry goes on to draw its title in widget coordinates.
void MyMenu::paintIcon(QPainter &p, const QRectF &box, DesktopMyDestination destination, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 20.0, box.height() / 20.0);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (destination) {
    case DesktopMyDestination::profile: // a person
        p.drawEllipse(QPointF(10, 6.5), 3.5, 3.5);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // 0 and 180 * 16 give the upper half of the ellipse, here the shoulders.
        p.drawArc(QRectF(3.5, 11.5, 13, 12), 0, 180 * 16);
        break;
    case DesktopMyDestination::favorites: { // a star
        QPainterPath star;
        // Ten points, 36 degrees apart, alternate between radius 8 and 3.4. The start at minus 90
        // degrees puts the first tip at the top, at (10, 2.5), because y grows downwards.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2) ? 3.4 : 8.0;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(10 + r * std::cos(a), 10.5 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
        break;
    }
    case DesktopMyDestination::qrCode: // three finder squares and a few modules
        p.drawRect(QRectF(2.5, 2.5, 6, 6));
        p.drawRect(QRectF(11.5, 2.5, 6, 6));
        p.drawRect(QRectF(2.5, 11.5, 6, 6));
        // The small modules are solid, so brush and pen swap roles here; restore() undoes that for
        // the caller.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(11.5, 11.5, 2.5, 2.5));
        p.drawRect(QRectF(15, 15, 2.5, 2.5));
        p.drawRect(QRectF(11.5, 15, 2.5, 2.5));
        break;
    case DesktopMyDestination::settings: { // a gear
        p.drawEllipse(QPointF(10, 10), 2.6, 2.6);
        QPainterPath gear;
        for (int i = 0; i < 16; ++i) {
            // Sixteen points lie 22.5 degrees apart, two on the outer radius and then two on the
            // inner. Points 0 and 1 form the first tooth, 2 and 3 the gap after it, which makes
            // four teeth in all.
            const double r = (i % 4 < 2) ? 8.0 : 6.2;
            const double a = i * M_PI / 8;
            const QPointF pt(10 + r * std::cos(a), 10 + r * std::sin(a));
            i ? gear.lineTo(pt) : gear.moveTo(pt);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        break;
    }
    case DesktopMyDestination::account: { // a shield
        QPainterPath shield;
        shield.moveTo(10, 2);
        shield.lineTo(16.5, 4.5);
        shield.cubicTo(16.5, 12, 13.5, 16, 10, 18);
        shield.cubicTo(6.5, 16, 3.5, 12, 3.5, 4.5);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(9.3, 12.3), QPointF(13.3, 8)}));
        break;
    }
    case DesktopMyDestination::privacy: // a padlock
        p.drawRoundedRect(QRectF(4, 9, 12, 9), 2, 2);
        // The upper half of this ellipse ends at y 7.5, halfway down its box; the two short lines
        // carry the shackle on to the body at y 9.
        p.drawArc(QRectF(6.5, 3, 7, 9), 0, 180 * 16);
        p.drawLine(QPointF(6.5, 7.5), QPointF(6.5, 9));
        p.drawLine(QPointF(13.5, 7.5), QPointF(13.5, 9));
        break;
    case DesktopMyDestination::wallet: // a wallet with its clasp
        p.drawRoundedRect(QRectF(2.5, 5, 15, 12), 2.5, 2.5);
        p.drawLine(QPointF(4.5, 5), QPointF(13.5, 2.5));
        p.drawRoundedRect(QRectF(12, 9, 5.5, 4), 1.5, 1.5);
        break;
    case DesktopMyDestination::coins: // a coin
        p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
        p.drawEllipse(QPointF(10, 10), 4.2, 4.2);
        break;
    case DesktopMyDestination::goodNumber: { // a diamond
        QPainterPath gem;
        gem.moveTo(5.5, 3.5);
        gem.lineTo(14.5, 3.5);
        gem.lineTo(18, 8);
        gem.lineTo(10, 17.5);
        gem.lineTo(2, 8);
        gem.closeSubpath();
        p.drawPath(gem);
        p.drawLine(QPointF(2, 8), QPointF(18, 8));
        break;
    }
    case DesktopMyDestination::realName: // an identity card
        p.drawRoundedRect(QRectF(2, 4, 16, 12), 2, 2);
        p.drawEllipse(QPointF(7, 9), 1.8, 1.8);
        p.drawLine(QPointF(4.5, 13.2), QPointF(9.5, 13.2));
        p.drawLine(QPointF(11.5, 8), QPointF(15.5, 8));
        p.drawLine(QPointF(11.5, 11.5), QPointF(15.5, 11.5));
        break;
    case DesktopMyDestination::customerService: // a headset
        p.drawArc(QRectF(3.5, 3, 13, 13), 0, 180 * 16);
        p.drawRoundedRect(QRectF(2.5, 9, 3.5, 5.5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(14, 9, 3.5, 5.5), 1.2, 1.2);
        // Starting at 270 degrees and sweeping 90 draws the lower right quarter, from (12, 17.5)
        // to (16, 13.75), which is the microphone arm below the right ear piece.
        p.drawArc(QRectF(8, 10, 8, 7.5), 270 * 16, 90 * 16);
        break;
    }
    p.restore();
}
