/*
 * Shows search results in one grid whose card and column count follow the model that a
 * DynamicsSearchResultVm offers. The view model is made first, from the kind, and the constructor
 * then asks it which records it holds. The delegate and the columns are set before the model, and
 * the refresh comes last.
 */
#include "app/dynamics/views/dynamics_search_result.h"

#include <QVBoxLayout>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/vm/dynamics_search_result_vm.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/dynamics/widgets/search_keyword_bar.h"
#include "app/information/information_home_item.h"
#include "app/views/live/live_home_item.h"
#include "app/views/short/widgets/short_home_card_delegate.h"

DynamicsSearchResult::DynamicsSearchResult(QString keyword, int articleType, QString topicId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DynamicsSearchResult"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Uses the keyword before it is moved into the view model below.
    m_bar = new SearchKeywordBar(keyword, this);
    column->addWidget(m_bar);
    m_vm = new DynamicsSearchResultVm(std::move(keyword), articleType, std::move(topicId), this);
    m_grid = new PostGridView(PostCellDelegate::Variant::itemView, this);
    // Stays null for live rooms and plain posts. Rooms get their own delegate further down, whose
    // signal has another name; plain posts keep the grid's post cells.
    CoverCardDelegate *cards = nullptr;
    if (m_vm->dramas())
        cards = new ShortHomeCardDelegate(m_grid);
    else if (m_vm->articles())
        cards = new InformationHomeItem(m_grid);
    if (cards) {
        m_grid->setCardDelegate(cards);
        // Pictures arrive after the cards are painted, so each arrival repaints the viewport.
        connect(cards, &CoverCardDelegate::picturesChanged, m_grid->viewport(),
                qOverload<>(&QWidget::update));
    } else if (m_vm->liveRooms()) {
        // The live rooms' own card, whose tap enters the room with its shop when it has one.
        auto *rooms = new LiveHomeItem(m_grid);
        m_grid->setCardDelegate(rooms);
        connect(rooms, &LiveHomeItem::picturesArrived, m_grid->viewport(), qOverload<>(&QWidget::update));
    }
    if (m_vm->articles())
        m_grid->setColumns(1);
    m_grid->setModel(m_vm->model());
    column->addWidget(m_grid, 1);
    // An unknown kind starts no refresh and the pull is switched off as well, so the page stays
    // empty.
    if (DynamicsSearchResultVm::isKnownKind(articleType))
        m_grid->startRefresh();
    else
        m_grid->setRefreshEnabled(false);
}
