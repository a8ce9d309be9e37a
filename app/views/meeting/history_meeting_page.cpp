/*
 * Builds the past meetings page and decides when its list is fetched again. Submits pass through a
 * delay into refreshList, which either starts a refresh or notes that another is due; the model's
 * refreshFinished signal then picks up that note. The model reads the search field itself through
 * a callback, so no keyword is passed along this path. Resets and insertions in the model show or
 * hide the empty notice.
 */
#include "app/views/meeting/history_meeting_page.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "app/views/meeting/history_meeting_cell_delegate.h"
#include "app/views/meeting/history_meeting_list_model.h"
#include "app/views/meeting/meeting_both.h"
#include "app/views/meeting/meeting_form.h"
#include "l10n/s.h"

// Outside the anonymous namespace: the resource's initialiser is a global function.
static void initHistoryMeetingIcons()
{
    // Resources linked from a static library are not registered by themselves, so this must run
    // before the icon path is used.
    Q_INIT_RESOURCE(meeting_form_icons);
}

namespace {

constexpr int kHistoryEmptyHeight = 240;

} // namespace

HistoryMeetingPage::HistoryMeetingPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HistoryMeetingPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new FNavBar(S::current()->meeting_history(), this);
    bar->setLeading(FNavBar::backButton());
    column->addWidget(bar);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("historyMeetingSearch"));
    m_search->setPlaceholderText(S::current()->meeting_history_search_hint());
    initHistoryMeetingIcons();
    m_search->addAction(QIcon(QStringLiteral(":/meeting_form/search.svg")), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(38);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid rgba(153, 153, 153, 90);"
                       " border-radius: 19px; padding: 0 12px 0 4px; font-size: 14px; }"));
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::PlaceholderText, meeting_form::kHint);
    m_search->setPalette(palette);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    // The field and the model are both children of this page and may be destroyed in either order,
    // so the callback holds a guarded pointer and yields an empty keyword once the field is gone.
    const QPointer<QLineEdit> field(m_search);
    m_model = new HistoryMeetingListModel([field] { return field ? field->text() : QString(); }, this);
    m_delegate = new HistoryMeetingCellDelegate(this);
    m_list = new RefreshListView(this);
    m_list->setObjectName(QStringLiteral("historyMeetingList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for all; this holds as long as the delegate keeps its fixed
    // row height.
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    // With no rows the notice stands where they would, so a pull still refreshes.
    m_empty = new QLabel(S::current()->meeting_history_empty());
    m_empty->setObjectName(QStringLiteral("historyMeetingEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(kHistoryEmptyHeight);
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(meeting_form::kHint.name()));
    m_list->setLeadingWidget(m_empty);
    column->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::returnPressed, this, [this] { _onSearchChanged(m_search->text()); });
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) {
                // Clicks on the code, name or detail region do nothing here.
                if (region == QLatin1String("summary"))
                    openSummary(index.row());
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryMeetingPage::syncEmpty);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &HistoryMeetingPage::syncEmpty);
    connect(m_model, &PagedListModel::refreshFinished, this, [this] {
        if (m_refreshAgain) {
            // Lowered before the call, so that a request arriving during the new refresh can raise
            // it again.
            m_refreshAgain = false;
            refreshList();
        }
    });
    // The model has sent no signal yet, so the notice is set by hand before the first load.
    syncEmpty();
    refreshList();
}

HistoryMeetingPage::~HistoryMeetingPage() = default;

void HistoryMeetingPage::syncEmpty()
{
    m_empty->setVisible(m_model->size() == 0);
}

void HistoryMeetingPage::refreshList()
{
    // However many requests arrive during one refresh, they leave a single flag and so lead to one
    // more refresh, which reads the keyword as it is by then.
    if (m_model->isRefreshing()) {
        m_refreshAgain = true;
        return;
    }
    m_list->startRefresh();
}

void HistoryMeetingPage::_onSearchChanged(const QString &)
{
    // Timers are not cancelled; an outdated one finds a newer round and does nothing. With submits
    // at 0 and 300 ms, the timer at 500 ms holds round 1 against 2 and is ignored, and the one at
    // 800 ms refreshes.
    const quint64 round = ++m_searchRound;
    ui_clock::singleShot(kSearchDelay, this, [this, round] {
        if (round == m_searchRound)
            refreshList();
    });
}

void HistoryMeetingPage::openSummary(int row)
{
    // An invalid index has row -1, and the list may have shrunk since the row was laid out.
    if (row < 0 || row >= m_model->size())
        return;
    // MeetingBoth takes the record by value, so a later refresh of this list does not change the
    // minutes on screen.
    startDetached(RouterManager::navigateTo(this, new MeetingBoth(m_model->at(row))),
                  "HistoryMeetingPage: minutes");
}
