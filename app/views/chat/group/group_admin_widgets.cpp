#include "app/views/chat/group/group_admin_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/widget/row_avatar_cache.h"

// The library's resources are registered by the code that uses them.
static void initGroupAdminIcons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(group_admin_icons);
        return true;
    }();
    (void)done;
}

void group_admin::loadIcons()
{
    initGroupAdminIcons();
}

namespace {

const QColor kGroupAdminGrey = QColor::fromRgba(0xFF999999);
const QColor kGroupAdminBlue = QColor::fromRgba(0xFF0063FF);
constexpr int kGroupAdminCardRadius = 10;
constexpr int kGroupChatType = 2;

class GroupAdminCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kGroupAdminCardRadius, kGroupAdminCardRadius);
        painter.fillPath(path, ThemeManager::currentCardColor());
    }
};

class GroupAdminDivider : public QWidget {
public:
    explicit GroupAdminDivider(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(31);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeManager::currentOrFallbackTheme().divider, 0.5));
        painter.drawLine(QPointF(0, 15.25), QPointF(width(), 15.25));
    }
};

QLabel *groupAdminLabel(const QString &text, double size, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    font_scale::tag(label, size);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace

namespace group_admin {

bool isOpenGroup(const QString &gid)
{
    if (gid.isEmpty())
        return false;
    const ChatVM &chat = ChatVM::instance();
    if (chat.targetChatType() != kGroupChatType || chat.targetId() != gid)
        return false;
    const GroupVm &vm = GroupVm::instance();
    return vm.hasGroup() && vm.groupInfo().has_value() && vm.groupInfo()->gid() == gid;
}

QString groupIdOf(const std::optional<QVariant> &argument)
{
    if (!argument || !argument->isValid() || argument->isNull())
        return QString();
    return argument->toString();
}

QWidget *pageFrame(QWidget *page, const QString &title)
{
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    page->setPalette(pal);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new FNavBar(title, page));
    auto *content = new QWidget(page);
    content->setObjectName(QStringLiteral("groupAdminContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(15, 0, 15, 15);
    column->setSpacing(0);
    layout->addWidget(content, 1);
    return content;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    QLabel *label = groupAdminLabel(text, 14, kGroupAdminGrey, parent);
    label->setContentsMargins(15, 12, 15, 8);
    return label;
}

QWidget *card(QWidget *parent, int padding)
{
    auto *panel = new GroupAdminCard(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    return panel;
}

QVBoxLayout *cardColumn(QWidget *card)
{
    return qobject_cast<QVBoxLayout *>(card->layout());
}

QWidget *divider(QWidget *parent)
{
    return new GroupAdminDivider(parent);
}

} // namespace group_admin

GroupSwitchRow::GroupSwitchRow(const QString &title, const QString &hint, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = groupAdminLabel(title, 16, ThemeManager::currentTextColor(), this);
    m_hint = groupAdminLabel(hint, 12, kGroupAdminGrey, this);
    m_hint->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_hint);
    row->addLayout(texts, 1);
    m_toggle = new ChatSettingSwitch(kGroupAdminBlue, this);
    m_toggle->setCheckable(true);
    m_toggle->setAccessibleName(title);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
}

GroupAddRow::GroupAddRow(const QString &iconPath, const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_iconPath(iconPath)
{
    initGroupAdminIcons();
    setText(QStringLiteral("  ") + text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GroupAddRow::setTextColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void GroupAddRow::setLeftInset(int inset)
{
    m_inset = inset;
    updateGeometry();
    update();
}

QSize GroupAddRow::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(qRound(FStyle::fontSize15()));
    const QFontMetrics fm(f);
    return QSize(m_inset + kIconSide + fm.horizontalAdvance(text()) + 15,
                 std::max(kIconSide, fm.height()) + (m_inset > 0 ? 24 : 0));
}

void GroupAddRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect icon(m_inset, (height() - kIconSide) / 2, kIconSide, kIconSide);
    const QPixmap pixmap(QStringLiteral(":/") + m_iconPath);
    if (!pixmap.isNull())
        painter.drawPixmap(icon, pixmap);
    QFont f = font();
    f.setPixelSize(qRound(FStyle::fontSize15()));
    painter.setFont(f);
    painter.setPen(m_colour.value_or(ThemeManager::currentTextColor()));
    painter.drawText(QRect(icon.right() + 1, 0, width() - icon.right() - 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

void GroupMemberRowModel::setMembers(QList<GroupMemberInfoEntity> members)
{
    beginResetModel();
    m_members = std::move(members);
    endResetModel();
}

const GroupMemberInfoEntity *GroupMemberRowModel::memberAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_members.size())
        return nullptr;
    return &m_members[index.row()];
}

int GroupMemberRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant GroupMemberRowModel::data(const QModelIndex &index, int role) const
{
    const GroupMemberInfoEntity *member = memberAt(index);
    if (!member)
        return QVariant();
    if (role == Qt::DisplayRole)
        return member->nickname.value_or(QString());
    if (role == Qt::UserRole)
        return member->uid();
    return QVariant();
}

GroupMemberRowDelegate::GroupMemberRowDelegate(QString action, QString buttonText, QObject *parent)
    : RowDelegate(parent), m_action(std::move(action)), m_buttonText(std::move(buttonText)),
      m_avatars(new RowAvatarCache(kAvatarSide * 2, this))
{
    setUniformRowHeight(kRowHeight);
    connect(m_avatars, &RowAvatarCache::loaded, this, &GroupMemberRowDelegate::repaintNeeded);
}

RowLayout GroupMemberRowDelegate::layoutRow(const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    RowLayout layout;
    const auto *model = qobject_cast<const GroupMemberRowModel *>(index.model());
    const GroupMemberInfoEntity *member = model ? model->memberAt(index) : nullptr;
    if (!member)
        return layout;
    const QRect row = option.rect;
    const int left = row.left() + 15;
    const QRect avatar(left, row.center().y() - kAvatarSide / 2 + 1, kAvatarSide, kAvatarSide);
    layout.add(QStringLiteral("avatar"), avatar);
    const QRect button(row.right() - 15 - kButtonWidth + 1, row.center().y() - kButtonHeight / 2 + 1,
                       kButtonWidth, kButtonHeight);
    layout.add(QStringLiteral("name"),
               QRect(avatar.right() + 1, row.top(), button.left() - avatar.right() - 9, row.height()),
               QStringLiteral("  ") + member->nickname.value_or(QString()));
    layout.add(buttonRegion(), button, m_buttonText);
    return layout;
}

void GroupMemberRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index, const RowLayout &layout) const
{
    const auto *model = qobject_cast<const GroupMemberRowModel *>(index.model());
    const GroupMemberInfoEntity *member = model ? model->memberAt(index) : nullptr;
    if (!member)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    {
        const QRect avatar = layout.rect(QStringLiteral("avatar"));
        QPainterPath clip;
        clip.addRoundedRect(QRectF(avatar), 4, 4);
        painter->save();
        painter->setClipPath(clip);
        m_avatars->paintUser(*painter, avatar, member->uid());
        painter->restore();
    }
    QFont name = option.font;
    name.setPixelSize(qRound(FStyle::fontSize15()));
    painter->setFont(name);
    painter->setPen(ThemeManager::currentTextColor());
    const QRect nameRect = layout.rect(QStringLiteral("name"));
    painter->drawText(
        nameRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(name).elidedText(layout.text(QStringLiteral("name")), Qt::ElideRight, nameRect.width()));
    const QRectF button = QRectF(layout.rect(buttonRegion())).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(kGroupAdminBlue, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(button, 4, 4);
    QFont small = option.font;
    small.setPixelSize(qRound(FStyle::fontSize13()));
    painter->setFont(small);
    painter->drawText(button, Qt::AlignCenter, m_buttonText);
    painter->restore();
}

ContentSizedListView::ContentSizedListView(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ContentSizedListView::sizeHint() const
{
    const int rows = model() ? model()->rowCount() : 0;
    const auto *rowDelegate = qobject_cast<const RowDelegate *>(itemDelegate());
    const int rowHeight = rowDelegate ? rowDelegate->uniformRowHeight() : RowDelegate::defaultRowHeight;
    return QSize(QListView::sizeHint().width(), rows * rowHeight + 2 * frameWidth());
}

QSize ContentSizedListView::minimumSizeHint() const
{
    return QSize(0, 0);
}

group_admin::MemberActionList
group_admin::memberActionList(QObject *owner, QWidget *parent, const QString &objectName,
                              const QString &action, const QString &buttonText,
                              std::function<void(const GroupMemberInfoEntity &member)> onButton)
{
    MemberActionList list;
    list.model = new GroupMemberRowModel(owner);
    list.delegate = new GroupMemberRowDelegate(action, buttonText, owner);
    list.view = new ContentSizedListView(parent);
    list.view->setObjectName(objectName);
    list.view->setItemDelegate(list.delegate);
    list.view->setModel(list.model);
    QObject::connect(list.delegate, &GroupMemberRowDelegate::repaintNeeded, list.view->viewport(),
                     qOverload<>(&QWidget::update));
    GroupMemberRowModel *model = list.model;
    GroupMemberRowDelegate *delegate = list.delegate;
    QObject::connect(
        list.delegate, &RowDelegate::regionClicked, owner,
        [model, delegate, onButton = std::move(onButton)](const QModelIndex &index, const QString &region) {
            if (region != delegate->buttonRegion())
                return;
            if (const GroupMemberInfoEntity *member = model->memberAt(index))
                onButton(*member);
        });
    return list;
}
