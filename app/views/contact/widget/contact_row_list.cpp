/*
 * Shows users as rows painted inside a card, each with an avatar, two lines of text and a button.
 * The list widget owns the model and the delegate and wires them up: a change to the model emits a
 * reset, insert or remove signal, and each of these resizes the view and hides the card when no
 * rows are left. The delegate works out named boxes for a row and paints into the boxes it is
 * handed. Clicks come back from it with the name of the box hit, and the widget passes them on
 * with the row number.
 */
#include "app/views/contact/widget/contact_row_list.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/styles/emoji_text.h"
#include "app/theme/theme_manager.h"
#include "app/utils/utils.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

constexpr int kRowNameLimit = 8;
constexpr int kRowButtonMinWidth = 60;
constexpr int kRowButtonHeight = 30;
const QColor kRowButtonFill(0xEE, 0xEE, 0xEE);

} // namespace

// A valid parent is itself a row, and rows have no children, so only the root index reports a
// count.
int ContactRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactRowModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows, so only the upper bound needs a check.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // This is the full name; the painted one is cut in layoutRow(), which reads the record through
    // recordAt() instead of this method.
    if (role == Qt::DisplayRole)
        return m_rows[index.row()].name;
    return {};
}

void ContactRowModel::setRows(const QList<ContactListRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void ContactRowModel::removeAt(int row)
{
    // An out-of-range row must be dropped before beginRemoveRows(), because views act on the range
    // announced there.
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    // rowsRemoved goes out here, after the record is gone, so relayout() already reads the smaller
    // count.
    endRemoveRows();
}

void ContactRowModel::insertAt(int row, const ContactListRow &record)
{
    // Any position is accepted: with 3 rows, 9 becomes 3 and appends, and -2 becomes 0.
    row = std::clamp(row, 0, int(m_rows.size()));
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, record);
    endInsertRows();
}

// Gives null for an invalid index and for an index of another model, such as a proxy. The pointer
// leads into m_rows, so use it before the next change to the model.
const ContactListRow *ContactRowModel::recordAt(const QModelIndex &index)
{
    const auto *model = qobject_cast<const ContactRowModel *>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->m_rows.size())
        return nullptr;
    return &model->m_rows[index.row()];
}

ContactRowDelegate::ContactRowDelegate(QString buttonText, QObject *parent)
    : RowDelegate(parent), m_buttonText(std::move(buttonText))
{
    setUniformRowHeight(kRowHeight);
    m_avatars = new RowAvatarCache(kAvatarSize * 2, this);
    // The delegate has no widget to repaint, so it passes the signal on and ContactRowList
    // connects it to the viewport.
    connect(m_avatars, &RowAvatarCache::loaded, this, &ContactRowDelegate::repaintNeeded);
}

RowLayout ContactRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    const ContactListRow *row = ContactRowModel::recordAt(index);
    if (!row)
        return layout;
    const QRect r = option.rect;
    const QRect avatar(r.left() + 16, r.top() + (r.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    layout.add(QStringLiteral("avatar"), avatar);
    const QFontMetrics metrics(option.font);
    // The button grows with its label: a text 30 wide keeps the minimum of 60, while one 50 wide
    // gives 74.
    const int buttonWidth = std::max(kRowButtonMinWidth, metrics.horizontalAdvance(m_buttonText) + 24);
    // QRect::right() is the last pixel inside, hence the + 1. With a row ending at 399 and a
    // button 60 wide, the button runs from 324 to 383, which leaves 16 free.
    const QRect button(r.right() - 16 - buttonWidth + 1, r.top() + (r.height() - kRowButtonHeight) / 2,
                       buttonWidth, kRowButtonHeight);
    const int textLeft = avatar.right() + 13;
    // For a row starting at 0 the text begins at 78; with the button at 324 it gets 236. A row too
    // narrow for any text gets 0 instead of a negative width.
    const int textWidth = std::max(0, button.left() - 10 - textLeft);
    layout.add(QStringLiteral("name"), QRect(textLeft, r.top() + 13, textWidth, 22),
               Utils::truncateText(row->name, kRowNameLimit));
    layout.add(QStringLiteral("account"), QRect(textLeft, r.top() + 38, textWidth, 18),
               S::current()->my_account() + row->account);
    layout.add(QStringLiteral("button"), button, m_buttonText);
    return layout;
}

void ContactRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index, const RowLayout &layout) const
{
    const ContactListRow *row = ContactRowModel::recordAt(index);
    if (!row)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    m_avatars->paintUser(*painter, layout.rect(QStringLiteral("avatar")), row->uid);

    QFont nameFont = option.font;
    nameFont.setPixelSize(16);
    painter->setFont(nameFont);
    painter->setPen(ThemeManager::currentTextColor());
    const QRect name = layout.rect(QStringLiteral("name"));
    // The name passes two limits: the character cut made in layoutRow(), then this one by width,
    // measured in the font that draws it.
    EmojiText::draw(
        *painter, name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        EmojiText::elidedText(nameFont, layout.text(QStringLiteral("name")), Qt::ElideRight, name.width()));
    QFont accountFont = option.font;
    accountFont.setPixelSize(13);
    painter->setFont(accountFont);
    painter->setPen(contact_page_kit::kGrey);
    const QRect account = layout.rect(QStringLiteral("account"));
    painter->drawText(
        account, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(accountFont)
            .elidedText(layout.text(QStringLiteral("account")), Qt::ElideRight, account.width()));

    const QRect button = layout.rect(QStringLiteral("button"));
    QPainterPath path;
    path.addRoundedRect(QRectF(button), 4, 4);
    painter->fillPath(path, kRowButtonFill);
    QFont buttonFont = option.font;
    buttonFont.setPixelSize(13);
    painter->setFont(buttonFont);
    painter->setPen(Qt::black);
    painter->drawText(button, Qt::AlignCenter, layout.text(QStringLiteral("button")));

    // The thin line under every row but the last.
    if (index.row() + 1 < index.model()->rowCount()) {
        QColor line = ThemeManager::currentOrFallbackTheme().divider;
        line.setAlphaF(0.5);
        // The line lies on the last pixel line inside the row, inset by 16 on both sides like the
        // avatar and the button.
        painter->fillRect(QRect(option.rect.left() + 16, option.rect.bottom(), option.rect.width() - 32, 1),
                          line);
    }
    painter->restore();
}

ContactRowList::ContactRowList(const QString &buttonText, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(0);
    auto *card = new ContactCard(this);
    card->setObjectName(QStringLiteral("contactRowCard"));
    m_card = card;
    m_model = new ContactRowModel(this);
    m_delegate = new ContactRowDelegate(buttonText, this);
    m_view = new QListView(card);
    m_view->setObjectName(QStringLiteral("contactRows"));
    m_view->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and reuse the size, which holds only while all rows are
    // kRowHeight tall.
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_model);
    card->column()->addWidget(m_view);
    outer->addWidget(card);
    // Takes the spare height below the card, so a short list stays at the top.
    outer->addStretch(1);

    connect(m_delegate, &ContactRowDelegate::repaintNeeded, m_view->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) { emit rowTapped(index.row(), region); });
    // These three signals match setRows(), insertAt() and removeAt(). A new method that changes
    // the row count must emit one of them, or the height goes stale.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ContactRowList::relayout);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ContactRowList::relayout);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ContactRowList::relayout);
    // No model signal has fired yet, so this call hides the card of the still empty list.
    relayout();
}

void ContactRowList::relayout()
{
    const int rows = m_model->rowCount();
    m_card->setVisible(rows > 0);
    // As tall as its rows; a long list scrolls inside the page's height.
    m_view->setMinimumHeight(std::min(rows, 3) * ContactRowDelegate::kRowHeight);
    // Two rows get a minimum and maximum of 140, so the height is fixed; ten rows may take 210 to
    // 700 and scroll in between. With no rows the maximum is 1.
    m_view->setMaximumHeight(std::max(1, rows * ContactRowDelegate::kRowHeight));
}
