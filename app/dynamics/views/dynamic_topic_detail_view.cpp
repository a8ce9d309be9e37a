/*
 * Builds a topic's page in its constructor and then keeps it in step with a DynamicTopicDetailVm,
 * which holds the sort, the count text and the post models. The kind of list is chosen once, from
 * which model the view model offers. A click on a sort label arrives in eventFilter(), which
 * passes the new sort to the view model; whenever that emits changed, sync() rewrites the count
 * and moves the bold weight. The first refresh is started last, when the list has its model and
 * the signal is connected.
 */
#include "app/dynamics/views/dynamic_topic_detail_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/dynamics/vm/dynamic_topic_detail_vm.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "app/views/uzone/widget/circle_post_model.h"
#include "l10n/s.h"

namespace {

// A QLabel has no clicked signal, so a label made here reacts only after the caller installs an
// event filter on it.
QLabel *topicDetailSortLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

DynamicTopicDetailView::DynamicTopicDetailView(QString name, QString id, QString type, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_id(std::move(id)), m_type(std::move(type))
{
    setObjectName(QStringLiteral("DynamicTopicDetailView"));
    // The members are passed because the parameters were already moved from in the initializer
    // list.
    m_vm = new DynamicTopicDetailVm(m_id, m_type, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new FNavBar(QString(), this);
    m_bar->setLeading(FNavBar::backButton());
    m_search = new QToolButton;
    m_search->setObjectName(QStringLiteral("topicSearch"));
    m_search->setText(QStringLiteral("🔍"));
    m_search->setAutoRaise(true);
    m_search->setCursor(Qt::PointingHandCursor);
    m_bar->setActions({m_search});
    column->addWidget(m_bar);

    auto *head = new QWidget(this);
    auto *headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(15, 6, 15, 10);
    headColumn->setSpacing(8);
    m_heading = new QLabel(QStringLiteral("# ") + m_name, head);
    m_heading->setObjectName(QStringLiteral("topicHeading"));
    // Plain text shows a name that contains markup literally instead of letting QLabel detect it
    // as rich text.
    m_heading->setTextFormat(Qt::PlainText);
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(20);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    headColumn->addWidget(m_heading);
    auto *row = new QHBoxLayout;
    m_count = new QLabel(head);
    m_count->setObjectName(QStringLiteral("topicCount"));
    m_count->setTextFormat(Qt::PlainText);
    // The count takes all the spare width, which keeps the two sort labels at the right edge.
    row->addWidget(m_count, 1);
    m_hot = topicDetailSortLabel(S::current()->dynamics_hot(), QStringLiteral("sortHot"), head);
    m_latest = topicDetailSortLabel(S::current()->dynamics_new(), QStringLiteral("sortLatest"), head);
    m_hot->installEventFilter(this);
    m_latest->installEventFilter(this);
    row->addWidget(m_hot);
    row->addSpacing(12);
    row->addWidget(m_latest);
    headColumn->addLayout(row);
    column->addWidget(head);

    // A non-null posts() selects the grid; otherwise the list shows circlePosts() with its own
    // delegate and actions. PostGridView is kept through the base pointer, so the rest of the page
    // treats both alike.
    if (PostGridModel *posts = m_vm->posts()) {
        auto *grid = new PostGridView(PostCellDelegate::Variant::dynamicsItem, this);
        grid->setModel(posts);
        m_list = grid;
    } else {
        m_list = new RefreshListView(this);
        auto *delegate = new CirclePostDelegate(CirclePostDelegate::Variant::feed, m_list);
        m_list->setItemDelegate(delegate);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setModel(m_vm->circlePosts());
        CirclePostActions::attach(m_list, m_vm->circlePosts(), delegate);
    }
    column->addWidget(m_list, 1);

    connect(m_search, &QToolButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new DynamicsSearch(searchKind(), m_id)),
                      "topic search");
    });
    connect(m_vm, &DynamicTopicDetailVm::changed, this, &DynamicTopicDetailView::sync);
    // Fills the count and sets the bold label at once, as neither is set while the widgets are
    // built.
    sync();
    m_list->startRefresh();
}

int DynamicTopicDetailView::searchKind() const
{
    // toInt() clears ok for empty or non-numeric text: "2" gives 2, while "" and "abc" give 1.
    bool ok = false;
    const int kind = m_type.toInt(&ok);
    return ok ? kind : 1;
}

void DynamicTopicDetailView::sync()
{
    m_count->setText(S::current()->dynamics_notes() + QLatin1Char(' ') + m_vm->countText());
    for (QLabel *label : {m_hot, m_latest}) {
        QFont font = label->font();
        // Compares two booleans: under the hot sort m_hot gives true == true and turns bold,
        // m_latest gives false == true and does not. Under any other sort the results swap, so
        // exactly one label is bold.
        font.setBold((label == m_hot) == (m_vm->sort() == DynamicTopicDetailVm::hot));
        label->setFont(font);
    }
}

bool DynamicTopicDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before the cast, as only a mouse event may be read as QMouseEvent.
    // Returning true ends the handling of the release; other events go on to the label.
    if ((watched == m_hot || watched == m_latest) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_vm->setSort(watched == m_hot ? DynamicTopicDetailVm::hot : DynamicTopicDetailVm::latest);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
