/*
 * Supplies building blocks for the contact pages. One half turns a page's loosely typed argument
 * into a user record, preferring the friend cache's own object; the other half builds styled
 * widgets that are handed to the given parent. The card paints its own background under a column
 * layout that callers fill.
 */
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/components/theme_divider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "app/provider/authed_info.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/friend_vm.h"

namespace contact_page_kit {

namespace {

// The icon font's forward arrow.
constexpr int kKitChevronGlyph = 0xE65B;

} // namespace

// A shared record is tried first so that its identity survives. An empty pointer falls through to
// the value case, which makes a separate copy: changes to that copy do not reach the object it was
// made from.
std::shared_ptr<AuthedInfo> recordOf(const std::optional<QVariant> &argument)
{
    if (!argument)
        return nullptr;
    if (argument->canConvert<std::shared_ptr<AuthedInfo>>()) {
        if (auto record = argument->value<std::shared_ptr<AuthedInfo>>())
            return record;
    }
    if (argument->canConvert<AuthedInfo>())
        return std::make_shared<AuthedInfo>(argument->value<AuthedInfo>());
    return nullptr;
}

std::shared_ptr<AuthedInfo> cachedRecordOf(const std::optional<QVariant> &argument)
{
    std::shared_ptr<AuthedInfo> record = recordOf(argument);
    // Without a uid there is nothing to look up, and a user the cache does not hold keeps the
    // record from the argument, so strangers can be shown too.
    if (record && !record->uid().isEmpty()) {
        if (FriendRecord cached = FriendVm::instance().getFriendInfoByUid(record->uid()))
            return cached;
    }
    return record;
}

QString displayName(const AuthedInfo &user)
{
    const QString remark = user.friendRemark.value_or(QString());
    if (!remark.isEmpty())
        return remark;
    return user.nickname.value_or(QString());
}

QLabel *text(const QString &value, int pixelSize, QWidget *parent, std::optional<QColor> color)
{
    auto *label = new QLabel(value, parent);
    // Names and remarks are user text; QLabel's default would guess the format and could render
    // markup found in them.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.value_or(ThemeManager::currentTextColor()));
    label->setPalette(palette);
    return label;
}

QPushButton *chevronRow(const QString &value, const QString &name, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(name);
    // The button has no text of its own, only child labels, so assistive tools need the name set
    // here.
    row->setAccessibleName(value);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(kRowHeight);
    row->setAutoDefault(false);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"
                                      "QPushButton:pressed{background:rgba(0,0,0,0.05);}"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 14, 0);
    layout->setSpacing(6);
    QLabel *label = text(value, 16, row);
    // The labels cover parts of the button; letting mouse events pass through them makes a press
    // on the text or arrow count as a press on the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    layout->addStretch(1);
    auto *arrow = new QLabel(row);
    arrow->setObjectName(QStringLiteral("chevron"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (FStyle::hasIconGlyph(kKitChevronGlyph)) {
        arrow->setPixmap(FStyle::iconfontPixmap(kKitChevronGlyph, 14, QColor(0xB2, 0xB2, 0xB2)));
    } else {
        arrow->setText(QStringLiteral("›"));
        arrow->setStyleSheet(QStringLiteral("color:#B2B2B2;font-size:22px;"));
    }
    layout->addWidget(arrow);
    return row;
}

QWidget *divider(QWidget *parent)
{
    return new ThemeDivider(parent, 16, 16, 0.5);
}

QScrollArea *scrollBody(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is why the horizontal bar can stay off. The
    // scroll area takes ownership of the content in setWidget.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace contact_page_kit

ContactCard::ContactCard(QWidget *parent, int radius) : QWidget(parent), m_radius(radius)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

// The card colour is read at every paint, so a repaint after a theme change picks up the new one.
// Only the background is rounded: child rows are not clipped to the corners.
void ContactCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, ThemeManager::currentCardColor());
}
