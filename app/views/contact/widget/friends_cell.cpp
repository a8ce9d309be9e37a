/*
 * Turns friend and search records into list cells, paints them and acts on taps and keys. The
 * model holds the cells, the delegate computes named boxes for a row and paints from them, and the
 * list decides what activating a row does. That is one of three things, tried in this order: the
 * callback if one is set, a change of the tick in select mode, or opening the user's profile.
 * Remark names are looked up when a row is laid out and avatars come from a cache, so changes in
 * either need only a repaint.
 */
#include "app/views/contact/widget/friends_cell.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

#include "app/components/name_badge.h"
#include "app/components/vip_badge.h"
#include "app/styles/emoji_text.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/contact/router/friend_info_router.h"

namespace friends_cell_paint {

// The VIP tag of a level as the profile's name badge draws it (its resting frame), one picture per level
// and pixel ratio: rows are painted often.
QPixmap vipTag(const QString &level, qreal pixelRatio)
{
    static QHash<QString, QPixmap> made;
    const QString key = level + QLatin1Char('@') + QString::number(pixelRatio);
    if (const auto it = made.constFind(key); it != made.constEnd())
        return *it;
    VipBadge badge(VipBadge::assetFor(level), NameBadge::kBadgeWidth);
    // The pixmap is made in device pixels: a 40x16 badge at ratio 1.5 needs 60x24. With the ratio
    // set on it, it still measures 40x16 when drawn.
    QPixmap picture((QSizeF(badge.size()) * pixelRatio).toSize());
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    // Only the children are rendered, without the widget's own background, so the area around the
    // badge stays transparent.
    badge.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    made.insert(key, picture);
    return picture;
}

} // namespace friends_cell_paint

namespace {

constexpr int kAvatarLeft = 15;
constexpr int kNameLeft = 75;
constexpr int kCheckboxRight = 15;
constexpr int kBadge = 18;
constexpr int kShortcutIndent = 87;
constexpr int kPersonIndent = 81;
constexpr int kNameSize = 14;
constexpr qreal kCellAvatarRadius = 6;
// The open row: the theme's selection colour over the card, as the conversation list marks its open row.
constexpr double kSelectedTint = 0.18;

// Until a ThemeManager exists the light theme is used, so callers need no null check.
const AppTheme &theme()
{
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

// Decides both the red name and the tag. The "0" that fromFriends() puts in for an absent level
// shows neither.
bool vipShown(const QString &level)
{
    return level == QLatin1String("1") || level == QLatin1String("2") || level == QLatin1String("3");
}

// An asset read once per process (a missing one too): rows are painted often and a failed read probes
// the disk and every image format each time.
QImage assetImage(const QString &path)
{
    static QHash<QString, QImage> read;
    if (const auto it = read.constFind(path); it != read.constEnd())
        return *it;
    QImage image(path);
    // The path is tried as given first and as a Qt resource second, so a file on disk wins over a
    // resource of the same path.
    if (image.isNull())
        image.load(QStringLiteral(":/") + path);
    read.insert(path, image);
    return image;
}

void paintCover(QPainter *painter, const QRect &box, const QImage &image)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kCellAvatarRadius, kCellAvatarRadius);
    // Intersecting keeps a clip the painter already has; replacing it could let the picture paint
    // beyond that area.
    painter->setClipPath(clip, Qt::IntersectClip);
    // The picture covers the box and the overhang is clipped: 200x100 in a 40x40 box becomes
    // 80x40, and after centring 20 is lost on each side.
    const QSize scaled = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint(0, 0), scaled);
    target.moveCenter(box.center());
    painter->drawImage(target, image);
    painter->restore();
}

// A shortcut whose icon is not among the files: a tile in the accent colour with the label's first sign.
void paintIconTile(QPainter *painter, const QRect &box, const QString &label)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme_constants::accentColor);
    painter->drawRoundedRect(box, kCellAvatarRadius, kCellAvatarRadius);
    QFont font = painter->font();
    font.setPixelSize(20);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, label.left(1));
    painter->restore();
}

// Draws the asset, or a circle with or without a tick when the asset cannot be loaded, so a row in
// select mode shows its state either way.
void paintCheckbox(QPainter *painter, const QRect &box, bool ticked)
{
    const QImage image = assetImage(QString::fromLatin1(ticked ? FriendsCellDelegate::kSelectedAsset
                                                               : FriendsCellDelegate::kNotSelectedAsset));
    if (!image.isNull()) {
        painter->drawImage(box, image);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outline, which is drawn centred on the edge of the circle.
    const QRectF circle = QRectF(box).adjusted(1, 1, -1, -1);
    if (ticked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme_constants::accentColor);
        painter->drawEllipse(circle);
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        const QPointF o = circle.topLeft();
        const qreal s = circle.width();
        // The tick's corners are fractions of the circle's width, so it scales with the box. At
        // width 18 they are (4.86, 9.36), (7.92, 12.24) and (13.32, 6.48).
        painter->drawPolyline(QPolygonF{o + QPointF(0.27 * s, 0.52 * s), o + QPointF(0.44 * s, 0.68 * s),
                                        o + QPointF(0.74 * s, 0.36 * s)});
    } else {
        painter->setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 1.2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(circle);
    }
    painter->restore();
}

} // namespace

// Identifies a cell across refreshes by the first of user id, path and name that is set. The
// prefix keeps a user id "5" apart from a path "5". Cells that share a user id share a key.
QString FriendsCell::key() const
{
    if (userId)
        return QStringLiteral("user:") + *userId;
    if (path)
        return QStringLiteral("path:") + *path;
    return QStringLiteral("name:") + name.value_or(QString());
}

// The model.

void FriendsCellListModel::setCells(QList<FriendsCell> cells)
{
    // The reset also clears the view's current index and selection, which is why
    // FriendsCellList::setCells() calls syncSelected() afterwards and why activate() remembers a
    // key.
    beginResetModel();
    m_cells = std::move(cells);
    endResetModel();
}

void FriendsCellListModel::replaceCell(int row, FriendsCell cell)
{
    if (row < 0 || row >= m_cells.size())
        return;
    m_cells[row] = std::move(cell);
    // Count and order are unchanged, so announcing the one row is enough, and the view keeps its
    // current index.
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

// Returns the first match when several cells share a key, or -1 when none has it.
int FriendsCellListModel::rowOfKey(const QString &key) const
{
    for (int i = 0; i < m_cells.size(); ++i) {
        if (m_cells.at(i).key() == key)
            return i;
    }
    return -1;
}

int FriendsCellListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cells.size());
}

QVariant FriendsCellListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cells.size())
        return {};
    const FriendsCell &cell = m_cells.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // Assistive tools get the same name as the painted row, with the remark first.
    case Qt::AccessibleTextRole:
        return FriendsCellDelegate::displayName(cell);
    default:
        return {};
    }
}

QList<FriendsCell> FriendsCellListModel::fromFriends(const QList<FriendRecord> &friends)
{
    QList<FriendsCell> cells;
    QString previous;
    for (int i = 0; i < friends.size(); ++i) {
        const AuthedInfo &record = *friends.at(i);
        FriendsCell cell;
        cell.name = record.nickname;
        cell.userId = record.uid();
        cell.vipLevel = record.userVip.value_or(QStringLiteral("0"));
        // Only the first row of a run carries the header: A, A, B puts one on rows 0 and 2. The
        // input must already be grouped by letter, since A, B, A would give three headers. The i
        // == 0 test gives the first row a header even when its letter is empty and so equal to the
        // initial `previous`.
        if (i == 0 || record.firstLetter != previous)
            cell.letter = record.firstLetter;
        previous = record.firstLetter;
        cells.append(std::move(cell));
    }
    return cells;
}

QList<FriendsCell> FriendsCellListModel::fromPeople(const QList<SearchUserRecord> &entries, bool multiSelect)
{
    QList<FriendsCell> cells;
    std::optional<QString> previous;
    for (int i = 0; i < entries.size(); ++i) {
        const SearchUserEntity &entry = *entries.at(i);
        FriendsCell cell;
        cell.name = entry.nickname;
        cell.userId = entry.fakeUid;
        if (entry.groupId && !entry.groupId->isEmpty())
            cell.groupId = entry.groupId;
        cell.isSelected = entry.check;
        // Every row built here is selectable, so without a callback a tap changes the tick instead
        // of opening a profile.
        cell.selectMode = true;
        cell.multiSelect = multiSelect;
        if (entry.indexLetter && (i == 0 || entry.indexLetter != previous))
            cell.letter = entry.indexLetter;
        // An entry without a letter gets no header but still ends the run: A, none, A shows the
        // header twice.
        previous = entry.indexLetter;
        cells.append(std::move(cell));
    }
    return cells;
}

// The delegate.

FriendsCellDelegate::FriendsCellDelegate(QObject *parent)
    : RowDelegate(parent), m_avatars(new RowAvatarCache(2 * kAvatar, this))
{
}

// The remark is looked up on each call and not stored in the cell, so the repaint that follows
// FriendVm::changed shows a new one.
QString FriendsCellDelegate::displayName(const FriendsCell &cell)
{
    if (auto remark = FriendVm::instance().getFriendRemarkName(cell.userId.value_or(QString())))
        return *remark;
    return cell.name.value_or(QString());
}

// Names the source the avatar is drawn from. The order of icon, group and user must stay the same
// as in paintAvatar(), or the layout would report a different picture than the one painted.
QString FriendsCellDelegate::avatarSource(const FriendsCell &cell)
{
    if (!Utils::isEmpty(cell.icon))
        return QStringLiteral("icon:") + *cell.icon;
    if (!Utils::isEmpty(cell.groupId))
        return QStringLiteral("group:") + *cell.groupId;
    return QStringLiteral("user:") + cell.userId.value_or(QString());
}

// The sum must match layoutRow(): an optional header, the row, and one pixel for the divider. Rows
// differ in height, so the view must not be told that they are uniform.
int FriendsCellDelegate::rowHeight(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FriendsCellListModel *>(index.model());
    const bool header = model && model->cellAt(index.row()).letter.has_value();
    return (header ? kHeaderHeight : 0) + kRowHeight + 1;
}

RowLayout FriendsCellDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    const auto *model = qobject_cast<const FriendsCellListModel *>(index.model());
    if (!model)
        return layout;
    const FriendsCell &cell = model->cellAt(index.row());
    const QRect r = option.rect;
    int top = r.top();
    if (cell.letter) {
        layout.add(QStringLiteral("header"), QRect(r.left(), top, r.width(), kHeaderHeight), *cell.letter);
        // Moving the top past the header lets the boxes below use the same sums with and without
        // one.
        top += kHeaderHeight;
    }
    const QRect avatar(r.left() + kAvatarLeft, top + (kRowHeight - kAvatar) / 2, kAvatar, kAvatar);
    layout.add(QStringLiteral("avatar"), avatar, avatarSource(cell));
    // The badge overlaps the avatar's top right corner: at size 18 it starts 9 left of the
    // avatar's right edge and 6 above its top.
    if (cell.dot)
        layout.add(QStringLiteral("badge"),
                   QRect(avatar.right() - kBadge / 2, avatar.top() - kBadge / 3, kBadge, kBadge),
                   FStyle::badgeText(*cell.dot));
    int nameRight = r.right() - kCheckboxRight;
    if (cell.selectMode) {
        const QRect box(r.right() - kCheckboxRight - kCheckbox + 1, top + (kRowHeight - kCheckbox) / 2,
                        kCheckbox, kCheckbox);
        layout.add(QStringLiteral("checkbox"), box,
                   QString::fromLatin1(cell.isSelected ? kSelectedAsset : kNotSelectedAsset));
        // With a checkbox the name ends 10 before it; otherwise it runs up to the right margin.
        nameRight = box.left() - 10;
    }
    // A QRect built from two points includes both corners, so the - 1 ends the name box on the
    // line just above the divider.
    layout.add(QStringLiteral("name"),
               QRect(QPoint(r.left() + kNameLeft, top), QPoint(nameRight, top + kRowHeight - 1)),
               displayName(cell));
    // Only a row with neither a letter nor a user id gets the wider indent.
    const int indent = (!cell.letter && !cell.userId) ? kShortcutIndent : kPersonIndent;
    layout.add(QStringLiteral("divider"), QRect(r.left() + indent, top + kRowHeight, r.width() - indent, 1));
    return layout;
}

void FriendsCellDelegate::paintAvatar(QPainter *painter, const QRect &box, const FriendsCell &cell) const
{
    if (!Utils::isEmpty(cell.icon)) {
        const QImage image = assetImage(*cell.icon);
        // An icon that cannot be loaded falls back to a tile instead of leaving a gap.
        if (image.isNull())
            paintIconTile(painter, box, cell.name.value_or(QString()));
        else
            paintCover(painter, box, image);
        return;
    }
    if (!Utils::isEmpty(cell.groupId)) {
        m_avatars->paintGroup(*painter, box, *cell.groupId);
        return;
    }
    m_avatars->paintUser(*painter, box, cell.userId.value_or(QString()));
}

void FriendsCellDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index, const RowLayout &layout) const
{
    const auto *model = qobject_cast<const FriendsCellListModel *>(index.model());
    if (!model)
        return;
    const FriendsCell &cell = model->cellAt(index.row());
    const AppTheme &t = theme();
    const auto *list = qobject_cast<const FriendsCellList *>(option.widget);
    // setOnSelect() sets this property. In another kind of view, or without a callback, a selected
    // cell is painted like the rest.
    const bool activatable = list && list->property("hasOnSelect").toBool();

    painter->save();
    QRect rowBox = option.rect;
    // layoutRow() adds this box only when the cell has a letter, so reading *cell.letter below
    // relies on this test.
    if (layout.contains(QStringLiteral("header"))) {
        const QRect header = layout.rect(QStringLiteral("header"));
        painter->fillRect(header, t.scaffoldBackground);
        QFont font = option.font;
        font.setPixelSize(qRound(FStyle::fontSize12()));
        painter->setFont(font);
        painter->setPen(QColor(0x99, 0x99, 0x99));
        painter->drawText(header.adjusted(kAvatarLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          *cell.letter);
        // The card colour starts on the first line under the header, leaving the header's own
        // background visible.
        rowBox.setTop(header.bottom() + 1);
    }
    QColor surface = t.card;
    if (activatable && cell.selected) {
        surface = t.textSelection;
        surface.setAlphaF(kSelectedTint);
        // The tint is translucent, so the opaque card colour goes underneath; without it the tint
        // would blend with whatever was painted there before.
        painter->fillRect(rowBox, t.card);
    }
    painter->fillRect(rowBox, surface);

    paintAvatar(painter, layout.rect(QStringLiteral("avatar")), cell);
    if (layout.contains(QStringLiteral("badge"))) {
        const QRect badge = layout.rect(QStringLiteral("badge"));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(FStyle::badgeColor());
        painter->drawEllipse(badge);
        QFont font = option.font;
        font.setPixelSize(10);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, layout.text(QStringLiteral("badge")));
    }

    const QRect nameBox = layout.rect(QStringLiteral("name"));
    QFont font = option.font;
    font.setPixelSize(kNameSize);
    painter->setFont(font);
    const bool vip = vipShown(cell.vipLevel);
    // Room for the tag is taken off before the name is shortened. In a box 200 wide with 40 for
    // tag and gap, the name gets 160 and the tag still fits.
    const int badgeSpace = vip ? NameBadge::kBadgeWidth + NameBadge::kBadgeGap : 0;
    // Emoji in names come out in colour, as everywhere else a name is painted.
    const QString name = EmojiText::elidedText(font, layout.text(QStringLiteral("name")), Qt::ElideRight,
                                               std::max(0, nameBox.width() - badgeSpace));
    painter->setPen(vip ? QColor(Qt::red) : t.onSurface);
    EmojiText::draw(*painter, nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (vip) {
        const QPixmap tag = friends_cell_paint::vipTag(cell.vipLevel, painter->device()->devicePixelRatioF());
        const QSizeF tagSize = tag.deviceIndependentSize();
        // Measured from the shortened name, so the tag follows directly after a short name too,
        // not at the far end of the box.
        const qreal x = nameBox.left() + EmojiText::horizontalAdvance(font, name) + NameBadge::kBadgeGap;
        painter->drawPixmap(QPointF(x, nameBox.center().y() + 0.5 - tagSize.height() / 2), tag);
    }
    if (layout.contains(QStringLiteral("checkbox")))
        paintCheckbox(painter, layout.rect(QStringLiteral("checkbox")), cell.isSelected);

    const QRect divider = layout.rect(QStringLiteral("divider"));
    QPen pen(t.divider);
    pen.setWidthF(0); // cosmetic: one device pixel, the nearest a screen comes to 0.2 logical pixels
    painter->setPen(pen);
    painter->drawLine(divider.topLeft(), divider.topRight());
    painter->restore();
}

// The list.

FriendsCellList::FriendsCellList(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("FriendsCellList"));
    m_model = new FriendsCellListModel(this);
    m_delegate = new FriendsCellDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // This stops the user from selecting rows but not the code: syncSelected() still sets the
    // selection through the selection model.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // The region is ignored, so a click on the checkbox, the name or the avatar does the same.
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &) { activate(index.row()); });
    connect(m_delegate->avatars(), &RowAvatarCache::loaded, viewport(), qOverload<>(&QWidget::update));
    // A plain repaint is enough here, because row heights do not depend on names.
    connect(&FriendVm::instance(), &FriendVm::changed, viewport(), qOverload<>(&QWidget::update));
}

void FriendsCellList::setCells(QList<FriendsCell> cells)
{
    m_model->setCells(std::move(cells));
    // Must come after the model's reset, which would wipe a selection made earlier.
    syncSelected();
}

void FriendsCellList::setOnSelect(OnSelect onSelect)
{
    m_onSelect = std::move(onSelect);
    setProperty("hasOnSelect", bool(m_onSelect));
    // The list takes keyboard focus only with a callback, since keyPressEvent() activates rows
    // only then.
    setFocusPolicy(m_onSelect ? Qt::StrongFocus : Qt::NoFocus);
    syncSelected();
    viewport()->update();
}

// The row open in the detail pane is the selected item, so assistive tools announce it as selected.
void FriendsCellList::syncSelected()
{
    QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return;
    // Rows selected earlier go first, so removing the callback leaves nothing selected.
    selection->clearSelection();
    if (!m_onSelect)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->cellAt(row).selected)
            selection->select(m_model->index(row), QItemSelectionModel::Select);
    }
}

void FriendsCellList::activate(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, because the callback may replace the model's cells while this one is still in use.
    const FriendsCell cell = m_model->cellAt(row);
    if (m_onSelect) {
        setCurrentIndex(m_model->index(row));
        // The callback may keep `restore` and call it after the list is gone; the QPointer is null
        // by then and the lambda returns false.
        QPointer<FriendsCellList> self(this);
        const QString key = cell.key();
        RestoreFocus restore = [self, key]() -> bool {
            if (!self || !self->m_onSelect)
                return false;
            // Searches by key because the rows may have moved since the tap: what was row 3 may
            // now be row 5. If the cell has gone, focus stays where it is and the result is false.
            const int at = self->m_model->rowOfKey(key);
            if (at < 0)
                return false;
            self->setCurrentIndex(self->m_model->index(at));
            self->setFocus(Qt::OtherFocusReason);
            return true;
        };
        m_onSelect(cell, std::move(restore));
        return;
    }
    if (cell.selectMode) {
        SearchUserVm::instance().setSelectStatus(cell.userId.value_or(QString()), cell.multiSelect);
        return;
    }
    // A cell with no user id does nothing here, so such rows react only through a callback.
    if (cell.userId)
        startDetached(FriendInfoRouter::goToFriendInfo(this, *cell.userId, 0, cell.gId),
                      "FriendInfoRouter.goToFriendInfo");
}

void FriendsCellList::keyPressEvent(QKeyEvent *event)
{
    // The key is used up only when there is a callback and a current row. Everything else, such as
    // the arrow keys, goes on to QListView.
    if (m_onSelect &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        activate(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

void FriendsCellList::scrollRowToTop(int row, std::chrono::milliseconds duration)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    QScrollBar *bar = verticalScrollBar();
    const QRect rect = visualRect(m_model->index(row));
    // visualRect() is relative to the viewport, so adding the scroll value gives the position in
    // the whole content, in pixels because of ScrollPerPixel. At value 300 a row 120 down gives
    // 420; with a maximum of 400 the bar stops there and the row stays 20 below the top.
    const int target = std::clamp(bar->value() + rect.top(), bar->minimum(), bar->maximum());
    // A scroll still running would keep writing its own values to the bar and fight the new one,
    // so it stops even before a direct jump.
    if (m_scroll)
        m_scroll->stop();
    if (duration.count() <= 0 || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    // Ease-in: a cubic Bezier through (0.42, 0) and (1, 1), slow at the start and at full speed at the end.
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    // The third point is the end of the segment, and a QEasingCurve spline has to finish at (1,
    // 1).
    easeIn.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(easeIn);
    // The bar is the context object, so the connection ends if the bar is destroyed first.
    connect(animation, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant &value) { bar->setValue(value.toInt()); });
    m_scroll = animation;
    // The animation deletes itself once it finishes or is stopped by a later call.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
