/*
 * Shows a search bar above a result list and passes a tapped result to the shared SearchUserVm.
 * Each change of the text runs search(), which replaces the model's entries; the delegate turns an
 * entry into named regions in layoutRow() and paints from those regions alone. A tap in a row
 * comes back through regionClicked to tapResult(), which sets the selection and closes the page.
 * Avatars arrive later through the delegate's cache, whose loaded signal repaints the list. The
 * back button and the cancel label close the page without touching the selection.
 */
#include "app/views/contact/widget/search_user_bar_delegate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/search_page_parts.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/utils.h"
#include "l10n/s.h"

namespace {

constexpr int kMargin = 10;
const QColor kHintColour(0x99, 0x99, 0x99);

const AppTheme &searchBarTheme()
{
    // Without a ThemeManager instance the light theme stands in, so the page can still be built
    // and painted.
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

// Packs kind and id into the one text a region carries; a non-empty group id wins over the user
// id. paintRow() takes it apart again, so the prefixes must match there.
QString avatarOf(const SearchUserEntity &entry)
{
    if (entry.groupId && !entry.groupId->isEmpty())
        return QStringLiteral("group:") + *entry.groupId;
    return QStringLiteral("user:") + entry.fakeUid;
}

} // namespace

void SearchResultModel::setEntries(QList<SearchUserRecord> entries)
{
    // The reset makes the view drop its old indexes and read the new rows; the swap has to stay
    // between the two calls.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    // The delegate paints from entries(), not from these roles; they give the nickname to the
    // view's other readers, such as accessibility.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_entries.at(index.row())->nickname;
    return {};
}

// Avatars are decoded at 110 x 110, twice their 55 x 55 box, which keeps them sharp on a screen
// with a scale of 2.
SearchResultDelegate::SearchResultDelegate(QObject *parent)
    : RowDelegate(parent), m_avatars(new RowAvatarCache(2 * SearchUserBarDelegate::kAvatar, this))
{
    // 55 + 2 * 10 + 1 = 76: the avatar, its margins and one line for the divider. All rows share
    // this height, so layoutRow() must stay within it.
    setUniformRowHeight(SearchUserBarDelegate::kAvatar + 2 * kMargin + 1);
}

RowLayout SearchResultDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    // The entry is read straight from the model, so under any other model, a proxy included, the
    // layout stays empty.
    const auto *model = qobject_cast<const SearchResultModel *>(index.model());
    if (!model)
        return layout;
    const SearchUserEntity &entry = *model->entries().at(index.row());
    const QRect r = option.rect;
    const int avatar = SearchUserBarDelegate::kAvatar;
    const QRect avatarBox(r.left() + kMargin, r.top() + kMargin, avatar, avatar);
    layout.add(QStringLiteral("avatar"), avatarBox, avatarOf(entry));
    const int left = avatarBox.right() + 1 + kMargin;
    const QRect name(left, avatarBox.center().y() - SearchUserBarDelegate::kNameBox / 2, r.right() - left,
                     SearchUserBarDelegate::kNameBox);
    layout.add(QStringLiteral("name"), name, entry.nickname);
    layout.add(QStringLiteral("divider"), QRect(left, r.bottom(), r.right() - left, 1));
    return layout;
}

void SearchResultDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &, const RowLayout &layout) const
{
    const AppTheme &t = searchBarTheme();
    painter->save();
    painter->fillRect(option.rect, t.card);
    const QRect avatar = layout.rect(QStringLiteral("avatar"));
    const QString source = layout.text(QStringLiteral("avatar"));
    // Cuts at the first colon only, so an id that contains one stays whole: "group:a:b" gives
    // "a:b". An empty id makes the cache paint the default face.
    const QString id = source.mid(source.indexOf(QLatin1Char(':')) + 1);
    if (source.startsWith(QLatin1String("group:")))
        m_avatars->paintGroup(*painter, avatar, id);
    else
        m_avatars->paintUser(*painter, avatar, id);
    QFont font = option.font;
    font.setPixelSize(qRound(FStyle::fontSize16()));
    painter->setFont(font);
    painter->setPen(t.onSurface);
    const QRect name = layout.rect(QStringLiteral("name"));
    painter->drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(layout.text(QStringLiteral("name")), Qt::ElideRight, name.width()));
    QPen pen(t.divider);
    // A pen of width 0 is one device pixel wide at any scale.
    pen.setWidthF(0); // cosmetic hairline
    painter->setPen(pen);
    const QRect divider = layout.rect(QStringLiteral("divider"));
    painter->drawLine(divider.topLeft(), divider.topRight());
    painter->restore();
}

SearchUserBarDelegate::SearchUserBarDelegate(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchUserBarDelegate"));
    const AppTheme &t = searchBarTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("searchBar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, t.card);
    bar->setPalette(barPalette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(0);

    m_back = search_page_parts::backButton(FStyle::iconfont(kBackGlyph, 20), bar);
    connect(m_back, &QToolButton::clicked, this, &SearchUserBarDelegate::close);
    row->addWidget(m_back);

    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(S::current() ? S::current()->contact_add_friend_tip() : QString());
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(qRound(FStyle::fontSize16()));
    m_field->setFont(fieldFont);
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " padding: 6px 15px; color: %3; }")
            .arg(t.scaffoldBackground.name(), t.card.name(), t.onSurface.name()));
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, kHintColour);
    m_field->setPalette(fieldPalette);
    // Typing already searches; Return runs the same search again on unchanged text, which takes in
    // entries that have changed in the meantime.
    connect(m_field, &QLineEdit::textChanged, this, &SearchUserBarDelegate::search);
    connect(m_field, &QLineEdit::returnPressed, this, &SearchUserBarDelegate::search);
    row->addWidget(m_field, 1);

    m_cancel = search_page_parts::cancelLabel(S::current()->cancel(), bar);
    QFont cancelFont = m_cancel->font();
    cancelFont.setPixelSize(14);
    m_cancel->setFont(cancelFont);
    // A label has no clicked signal, so its mouse events are caught in eventFilter().
    m_cancel->installEventFilter(this);
    row->addWidget(m_cancel);
    column->addWidget(bar);

    m_list = search_page_parts::resultList(this);
    m_model = new SearchResultModel(this);
    m_delegate = new SearchResultDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // An item view paints its rows on the viewport, so that is the widget to update. The whole
    // viewport is repainted because the signal does not say which address arrived.
    connect(m_delegate->avatars(), &RowAvatarCache::loaded, m_list->viewport(),
            qOverload<>(&QWidget::update));
    // The region's name is ignored: a tap on the avatar does the same as one on the nickname.
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &) { tapResult(index.row()); });
    column->addWidget(m_list, 1);

    // Fills the list for the still empty query. It needs m_model and m_field, so it comes after
    // both are made.
    search();
    m_field->setFocus();
}

PageResult SearchUserBarDelegate::open(QWidget *context)
{
    return RouterManager::open(context, new SearchUserBarDelegate());
}

const QList<SearchUserRecord> &SearchUserBarDelegate::results() const
{
    return m_model->entries();
}

void SearchUserBarDelegate::search()
{
    m_model->setEntries(SearchUserVm::instance().searchUser(m_field->text()));
}

void SearchUserBarDelegate::tapResult(int row)
{
    // The row may come from outside through the public method, so it is checked against the
    // results shown now.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString fakeUid = m_model->entries().at(row)->fakeUid;
    // The entry is named by its fakeUid because `row` counts within the search results, not within
    // the picker's list.
    SearchUserVm::instance().setSelectStatus(fakeUid, true);
    close();
}

void SearchUserBarDelegate::close()
{
    // On a page that no navigator holds this does nothing.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

bool SearchUserBarDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, as only mouse events may be read as QMouseEvent. Acting
    // on the release of the left button and returning true ends the event here; everything else
    // takes the normal path.
    if (watched == m_cancel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
