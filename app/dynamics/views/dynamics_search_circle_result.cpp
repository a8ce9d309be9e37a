/*
 * Lays out a keyword bar over a list of circle post cards and connects both to a
 * DynamicsSearchResultVm. The constructor does all the work: it hands the list the view model's
 * circle post model, attaches the card actions and starts the first refresh.
 */
#include "app/dynamics/views/dynamics_search_circle_result.h"

#include <QVBoxLayout>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/vm/dynamics_search_result_vm.h"
#include "app/dynamics/widgets/search_keyword_bar.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "app/views/uzone/widget/circle_post_model.h"

DynamicsSearchCircleResult::DynamicsSearchCircleResult(QString keyword, int articleType, QString topicId,
                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DynamicsSearchCircleResult"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar must be made before the view model, since the keyword is moved into the latter and
    // is no longer usable afterwards.
    m_bar = new SearchKeywordBar(keyword, this);
    column->addWidget(m_bar);
    m_vm = new DynamicsSearchResultVm(std::move(keyword), articleType, std::move(topicId), this);
    m_list = new RefreshListView(this);
    m_delegate = new CirclePostDelegate(CirclePostDelegate::Variant::feed, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(m_list, 1);
    // Without a circle post model the list stays empty: no model, no actions and no refresh.
    if (CirclePostModel *posts = m_vm->circlePosts()) {
        m_list->setModel(posts);
        CirclePostActions::attach(m_list, posts, m_delegate);
        m_list->startRefresh();
    }
}
