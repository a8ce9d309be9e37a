/*
 * Lists a circle's posts on two tabs and lays one real text widget over the title under the
 * pointer, so that it can be selected. The vm is the list's model and sends the pin, move and
 * delete requests; the page passes it taps, tab changes and searches. Mouse moves seen by the
 * event filter choose the title to cover, m_titleRow remembers its card, and the delegate is told
 * to leave that title out. Scrolling moves the overlay along, while model changes that could shift
 * or alter the card remove it. m_titleRow, the delegate's covered title and the overlay's
 * visibility must change together.
 */
#include "app/views/circle/circle_leader_admin_post_view.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/widgets/interaction_tab_bar.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/circle/vm/circle_admin_post_vm.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "l10n/s.h"

CircleLeaderAdminPostView::CircleLeaderAdminPostView(std::int64_t circleId, QWidget *parent)
    : QWidget(parent), m_circleId(circleId)
{
    setObjectName(QStringLiteral("CircleLeaderAdminPostView"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // A plain child widget doesn't paint its palette's window colour unless this is on.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new FNavBar(S::current()->circle_leader_tip_4(), this));

    m_tabs = new InteractionTabBar({S::current()->circle_leader_tip_21(), S::current()->circle_leader_tip_22()}, this);
    m_tabs->setObjectName(QStringLiteral("adminPostTabs"));
    layout->addWidget(m_tabs);

    auto *searchRow = new QWidget(this);
    auto *searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    m_search = circle_member_rows::searchBox(S::current()->circle_leader_tip_23(), searchRow, false);
    m_search->setObjectName(QStringLiteral("adminPostSearch"));
    searchLayout->addWidget(m_search);
    layout->addWidget(searchRow);

    m_vm = new CircleAdminPostVm(circleId, this);
    // The vm asks for the text when it needs it instead of being told of each edit. The weak
    // pointer lets it ask even after the field is gone, and it then gets an empty keyword.
    m_vm->setKeywordSource(
        [search = QPointer<QLineEdit>(m_search)] { return search ? search->text() : QString(); });
    m_list = new RefreshListView(this);
    m_list->setObjectName(QStringLiteral("adminPostList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Cards are tall and differ in height; scrolling by item would jump a whole card at a time.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Below the last card the list shows the page's background, in both themes.
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, theme.scaffoldBackground);
    m_list->setPalette(listPalette);
    m_delegate = new CirclePostDelegate(CirclePostDelegate::Variant::manage, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_vm);
    layout->addWidget(m_list, 1);

    // A picture change is no model change, so the view has to be told to repaint.
    connect(m_delegate, &CirclePostDelegate::picturesChanged, m_list,
            [this] { m_list->viewport()->update(); });
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) { onRegion(index.row(), region); });
    // Typing alone does nothing; the keyboard's search action searches (an empty field: no keyword).
    connect(m_search, &QLineEdit::returnPressed, m_vm, &CircleAdminPostVm::search);
    // The delegate switches before the vm, so that cards the vm brings in are already measured and
    // drawn for the new tab. The forced layout makes the view ask for the sizes again. Indexes
    // other than 0 and 1 are ignored.
    connect(m_tabs, &InteractionTabBar::currentChanged, this, [this](int index) {
        if (index != 0 && index != 1)
            return;
        m_delegate->setRemovedTab(index == 1);
        m_vm->setRemovedTab(index == 1);
        m_list->doItemsLayout();
        m_list->viewport()->update();
    });

    // A child of the viewport, so the rectangles the delegate reports can be used as its geometry
    // unchanged.
    m_title = new SpecialTextView(m_list->viewport());
    m_title->setObjectName(QStringLiteral("adminPostTitle"));
    // Bold, as the card draws its title; the card leaves out the title this view covers.
    QFont titleFont;
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setSelectionEnabled(true);
    m_title->hide();
    // The overlay receives the clicks that would otherwise reach the card, so it passes a tap on
    // as the region it hides.
    connect(m_title, &SpecialTextView::tapped, this, [this] {
        if (m_titleRow.isValid())
            onRegion(m_titleRow.row(), QStringLiteral("title"));
    });
    // Without tracking, move events arrive only while a button is held, and hovering would never
    // cover a title.
    m_list->viewport()->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    // The covered title follows a scroll; a change of the cards above it or of its own card uncovers it
    // (cards appended below leave it where it is).
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CircleLeaderAdminPostView::placeTitle);
    // The persistent index has already been shifted when this signal arrives. With the title on
    // row 5, one card inserted at 3 moves it to 6, and 3 <= 6 uncovers it; cards appended from row
    // 6 leave it at 5, and 6 <= 5 is false.
    connect(m_vm, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first) {
        if (m_titleRow.isValid() && first <= m_titleRow.row())
            uncoverTitle();
    });
    connect(m_vm, &QAbstractItemModel::modelReset, this, &CircleLeaderAdminPostView::uncoverTitle);
    connect(m_vm, &QAbstractItemModel::layoutChanged, this, &CircleLeaderAdminPostView::uncoverTitle);
    connect(m_vm, &QAbstractItemModel::rowsRemoved, this, &CircleLeaderAdminPostView::uncoverTitle);
    connect(m_vm, &QAbstractItemModel::rowsMoved, this, &CircleLeaderAdminPostView::uncoverTitle);
    connect(m_vm, &QAbstractItemModel::dataChanged, this, &CircleLeaderAdminPostView::uncoverTitle);
    // Comes after the connections, so no change the first load makes to the model is missed.
    m_vm->refresh();
}

CircleLeaderAdminPostView::~CircleLeaderAdminPostView() = default;

void CircleLeaderAdminPostView::onRegion(int row, const QString &region)
{
    // A tap can name a row the model no longer has, and the invalid index gives -1; both stop
    // here.
    if (row < 0 || row >= m_vm->size())
        return;
    const DynamicsDetailEntity &post = m_vm->at(row);
    if (region == QLatin1String("avatar")) {
        // The text "null" stands for a missing author and is turned into an empty id.
        const QString uid = post.userId == QLatin1String("null") ? QString() : post.userId;
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, uid), "managed post author");
    } else if (region == QLatin1String("pill:top")) {
        startDetached(m_vm->togglePin(row), "pin circle post");
    } else if (region == QLatin1String("pill:remove") || region == QLatin1String("pill:restore")) {
        // Both pills make the same call with just the row; which of the two was tapped isn't
        // passed on.
        startDetached(m_vm->moveOut(row), "move circle post");
    } else if (region == QLatin1String("pill:delete")) {
        confirmDelete(post.id.value_or(0));
    } else {
        // The card, its text, pictures and totals open as the feed card's do.
        CirclePostActions::handle(this, m_vm, *m_delegate, row, region);
    }
}

bool CircleLeaderAdminPostView::eventFilter(QObject *watched, QEvent *event)
{
    // The events are only watched, never consumed, so the list still handles them. A resize can
    // wrap the titles differently, so the overlay goes until the pointer next moves over one.
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove)
            coverTitleAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        else if (event->type() == QEvent::Resize)
            uncoverTitle();
    }
    return QWidget::eventFilter(watched, event);
}

void CircleLeaderAdminPostView::coverTitleAt(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid() ||
        !m_delegate->layoutInView(m_list, index).rect(QStringLiteral("title")).contains(pos))
        return;
    // Runs only when the pointer reaches another card's title. On the same card just the position
    // is renewed, so a selection the user has made there survives. Clearing the selection keeps
    // the last card's range from showing on the new text.
    if (index != m_titleRow) {
        m_titleRow = index;
        m_delegate->setCoveredTitle(m_titleRow);
        m_list->viewport()->update();
        m_title->setText(m_vm->at(index.row()).title.value_or(QString()));
        m_title->setSelection(0, 0);
    }
    placeTitle();
}

void CircleLeaderAdminPostView::placeTitle()
{
    if (!m_titleRow.isValid())
        return;
    // Asks the delegate for the rectangle each time, since a scroll changes it. An empty one means
    // there is no title to lie over, and the cover is taken off.
    const QRect box = m_delegate->layoutInView(m_list, m_titleRow).rect(QStringLiteral("title"));
    if (box.isEmpty()) {
        uncoverTitle();
        return;
    }
    // The theme may have changed since; pointer moves over the title do not lay it out again.
    const SpecialTextStyle style = CirclePostDelegate::textStyle();
    // Setting a style lays the text out again, so it is set only if it differs.
    if (m_title->textStyle() != style)
        m_title->setTextStyle(style);
    m_title->setGeometry(box);
    m_title->show();
    m_title->raise();
}

void CircleLeaderAdminPostView::uncoverTitle()
{
    // Passing the now invalid index makes the delegate draw the card's own title again; the
    // repaint is needed for it to appear. Calling this with nothing covered does no harm, which
    // matters as every dataChanged leads here.
    m_titleRow = QPersistentModelIndex();
    m_delegate->setCoveredTitle(m_titleRow);
    m_list->viewport()->update();
    m_title->setSelection(0, 0);
    m_title->hide();
}

void CircleLeaderAdminPostView::confirmDelete(std::int64_t postId)
{
    // The dialog's action holds the post's id and a weak pointer to the vm, not a row: the list
    // may change while the question is open, and a row could then mean another post.
    const QPointer<CircleAdminPostVm> vm(m_vm);
    auto *dialog = new ConfirmDialog(S::current()->circle_leader_tip_26(), [vm, postId]() -> QCoro::Task<bool> {
        // The page went meanwhile: nothing is sent.
        if (!vm)
            co_return true;
        co_return co_await vm->deleteForGood(postId);
    });
    dialog->setObjectName(QStringLiteral("adminPostDeleteDialog"));
    dialog->setTitle(S::current()->dynamics_dialog_prompt());
    startDetached(ConfirmDialog::show(this, dialog), "delete circle post for good");
}
