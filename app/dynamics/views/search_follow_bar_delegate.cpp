/*
 * Searches one person's follows or fans and shows the matches in a list with follow buttons. Each
 * edit of the field starts a detached coroutine that empties the model, asks the service and fills
 * the model again. The counter m_query ties these together: a search raises it, and an answer or a
 * refused toggle that finds it changed is dropped. Clicks arrive from the row delegate as named
 * regions and either toggle a follow or open the person's page. Coroutines can outlive the widget,
 * so they check a QPointer to it after each wait before touching members.
 */
#include "app/dynamics/views/search_follow_bar_delegate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/search_page_parts.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/user_info_list_entity.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/utils/people_tabs.h"
#include "app/dynamics/vm/follow_vm.h"
#include "app/dynamics/widgets/follow_row_delegate.h"
#include "app/dynamics/widgets/follow_user_model.h"
#include "app/http/base_response.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

// Any type other than fans is stored as follows, so the rest of the class needs to tell only two
// cases apart. vm may be null; toggle() then calls the service itself.
SearchFollowBarDelegate::SearchFollowBarDelegate(QString userId, int type, FollowVm *vm, QWidget *parent)
    : QWidget(parent), m_userId(std::move(userId)),
      m_type(type == FollowVm::fans ? FollowVm::fans : FollowVm::follows), m_vm(vm)
{
    setObjectName(QStringLiteral("SearchFollowBarDelegate"));
    const ThemeManager *manager = ThemeManager::instance();
    // The light theme stands in when no theme manager exists. Colours are read once here, so a
    // later theme change does not reach this page through this code.
    const AppTheme &t = manager ? manager->currentTheme() : theme_constants::lightTheme();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, t.card);
    palette.setColor(QPalette::Base, t.card);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(0);
    m_back = search_page_parts::backButton(people_tabs::icon(people_tabs::Icon::back, t.onSurface), this);
    m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_back, &QToolButton::clicked, this, &SearchFollowBarDelegate::close);
    row->addWidget(m_back);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(S::current()->dynamics_search_people());
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 12px;"
                                          " padding: 6px 15px; color: %2; }")
                               .arg(t.scaffoldBackground.name(), t.onSurface.name()));
    row->addWidget(m_field, 1);
    m_cancel = search_page_parts::cancelLabel(S::current()->cancel(), this);
    // The cancel control is a label and has no clicked signal, so eventFilter() turns its mouse
    // release into close().
    m_cancel->installEventFilter(this);
    row->addWidget(m_cancel);
    column->addLayout(row);

    m_list = search_page_parts::resultList(this);
    m_model = new FollowUserModel(this);
    m_delegate = new FollowRowDelegate(FollowRowDelegate::Mode::search, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    column->addWidget(m_list, 1);
    // Rows are painted on the list's viewport and are not widgets of their own, so a newly loaded
    // avatar appears only when the viewport is repainted.
    connect(m_delegate->avatars(), &RowAvatarCache::loaded, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this, &SearchFollowBarDelegate::onRegionClicked);
    // There is no delay between typing and asking, so several requests can be under way at once;
    // the ticket in search() sorts out their answers. Return repeats the current query, which also
    // serves as a retry after a failure.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &query) { startDetached(search(query), "SearchFollowBarDelegate.search"); });
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { startDetached(search(m_field->text()), "SearchFollowBarDelegate.submit"); });
    // An empty query fills the list before anything is typed.
    startDetached(search(QString()), "SearchFollowBarDelegate.search");
    m_field->setFocus();
}

SearchFollowBarDelegate::~SearchFollowBarDelegate() = default;

// The query is taken by value because the coroutine goes on after the caller's string is gone.
// Example: the constructor's search has ticket 1, typing "a" gives 2 and "ab" gives 3. If the
// answer for "a" comes last, its 2 no longer equals m_query, so it cannot overwrite the rows for
// "ab".
QCoro::Task<void> SearchFollowBarDelegate::search(QString query)
{
    const quint64 ticket = ++m_query;
    QPointer<SearchFollowBarDelegate> self(this);
    m_model->setUsers({});
    ApiDynamics &api = ApiDynamics::instance();
    QCoro::Task<BaseResponse> request = m_type == FollowVm::fans
                                            ? api.getFansList(1, kPageSize, m_userId, query)
                                            : api.getFollowList(1, kPageSize, m_userId, query);
    const BaseResponse response = co_await std::move(request);
    // Only the latest query's answer is shown.
    if (!self || ticket != m_query)
        co_return;
    const auto data = response.read<Json>();
    if (!data)
        co_return;
    if (const auto page = UserInfoListEntity::fromJson(*data))
        m_model->setUsers(page->lists);
}

// Expects the row to be flipped already, as onRegionClicked() does, so success needs no further
// change and only a refusal touches the model.
QCoro::Task<void> SearchFollowBarDelegate::toggle(QString userId, int row)
{
    QPointer<SearchFollowBarDelegate> self(this);
    // The counter is read and not raised here, so a toggle does not make a running search
    // outdated.
    const quint64 ticket = m_query;
    bool accepted = false;
    if (m_vm) {
        accepted = co_await m_vm->subscribeUser(userId);
    } else {
        const BaseResponse response = co_await ApiDynamics::instance().userFollow(userId);
        accepted = response.isSuccess();
    }
    // A refused toggle puts the row back, unless the rows were replaced meanwhile.
    if (!self || accepted || ticket != m_query)
        co_return;
    // The row number alone does not prove that it is still the same person, so the id is compared
    // before flipping back. A row that no longer exists gives no user and is left alone.
    const UserInfoListDetailEntity *user = m_model->userAt(m_model->index(row));
    if (user && user->userId == userId)
        m_model->flipFollow(row);
}

void SearchFollowBarDelegate::onRegionClicked(const QModelIndex &index, const QString &region)
{
    const UserInfoListDetailEntity *user = m_model->userAt(index);
    if (!user)
        return;
    // The id is copied out because the pointer refers to the model's own entry, while the
    // coroutines started below need the id for longer.
    const QString userId = user->userId;
    if (region == QStringLiteral("follow")) {
        m_model->flipFollow(index.row());
        startDetached(toggle(userId, index.row()), "SearchFollowBarDelegate.follow");
        return;
    }
    startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, userId), "SearchFollowBarDelegate.person");
}

void SearchFollowBarDelegate::close()
{
    // The route is removed by naming this widget rather than by popping whatever is on top.
    // Without a navigator above it the page stays open.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

bool SearchFollowBarDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cancel && event->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
