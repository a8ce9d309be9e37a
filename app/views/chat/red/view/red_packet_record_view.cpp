/*
 * Shows one year of red packets, with a tab for each direction, on top of a controller that holds
 * the tab, the year and the answers. User actions first change the controller and then start
 * load(), which queries whatever tab and year are set at that moment. The controller's changed
 * signal leads to refresh(), which rewrites the tabs, labels and rows from the controller. load()
 * itself touches just the failure line, so a failed query does not clear the rows from here.
 */
#include "app/views/chat/red/view/red_packet_record_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/year_month_picker.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/red/controller/red_detail_controller.h"
#include "app/views/chat/red/controller/red_packer_record_controller.h"
#include "app/views/chat/red/red_packet_detail_view.h"
#include "app/views/chat/red/view/red_page_kit.h"
#include "app/views/chat/red/view/red_record_rows.h"
#include "l10n/s.h"

namespace {

QLabel *redRecordLabel(const QString &name, int pixelSize, const QColor &colour, bool bold, QWidget *parent)
{
    QLabel *label = red_page_kit::label(name, pixelSize, colour, parent, bold);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The current year is read once. It is both the year shown at opening and the upper end of the
// picker, and it stays the same if the page is open past the new year.
RedPacketRecordView::RedPacketRecordView(QWidget *parent)
    : QWidget(parent), m_controller(new RedPackerRecordController(this)),
      m_currentYear(app_clock::now().date().year())
{
    setObjectName(QStringLiteral("RedPacketRecordView"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const S *s = S::current();
    setAutoFillBackground(true);
    QPalette pagePalette = palette();
    pagePalette.setColor(QPalette::Window, theme.card);
    setPalette(pagePalette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(s->z_red_detail_tip_1(), this);
    column->addWidget(m_navBar);

    QHBoxLayout *tabRow =
        red_page_kit::tabRow(RedPackerRecordController::tabLabels(), QStringLiteral("redRecordTab"), theme,
                             this, m_tabs, [this](int tab) { selectTab(tab); });
    column->addLayout(tabRow);

    auto *header = new QWidget(this);
    header->setFixedHeight(70);
    auto *avatarBox = new QWidget(header);
    // The box is 230 wide, the 50 of the avatar with 90 on either side. The equal margins keep the
    // avatar in the middle of the page although the year button fills just the right one, from 142
    // to the edge.
    avatarBox->setFixedSize(50 + 2 * 90, 70);
    m_year = new QPushButton(avatarBox);
    m_year->setObjectName(QStringLiteral("redRecordYear"));
    m_year->setFlat(true);
    m_year->setCursor(Qt::PointingHandCursor);
    m_year->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:13px;color:%1;"
                       "text-align:left;}")
            .arg(red_page_kit::kGrey.name()));
    connect(m_year, &QPushButton::clicked, this, &RedPacketRecordView::pickYear);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *avatar = new HttpHeaderNetWorkImage(RedDetailController::_uid(), 50, 50, {}, avatarBox);
    avatar->setGeometry(90, 10, 50, 50);
    m_year->setGeometry(90 + 52, 4, 88, 20);
    headerRow->addWidget(avatarBox, 0, Qt::AlignHCenter);
    column->addWidget(header);

    m_count = redRecordLabel(QStringLiteral("redRecordCount"), 15, theme.onSurface, false, this);
    column->addWidget(m_count);
    m_total = redRecordLabel(QStringLiteral("redRecordTotal"), 40, red_page_kit::kGold, true, this);
    column->addWidget(m_total);
    QLabel *heading =
        redRecordLabel(QStringLiteral("redRecordHeading"), 13, red_page_kit::kGrey, false, this);
    heading->setText(s->z_red_detail_tip_1());
    // Overrides the centring that redRecordLabel gives, as the heading stands at the left above
    // the rows.
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    heading->setContentsMargins(16, 12, 16, 4);
    column->addWidget(heading);
    m_failure = redRecordLabel(QStringLiteral("redRecordFailure"), 13, red_page_kit::kGrey, false, this);
    m_failure->setText(s->dynamics_image_load_fail());
    m_failure->setContentsMargins(16, 4, 16, 4);
    m_failure->hide();
    column->addWidget(m_failure);

    m_list = new RefreshListView(this);
    m_model = new RedRecordRowsModel(this);
    m_delegate = new RedRecordRowDelegate(this);
    red_page_kit::setUpRowList(m_list, QStringLiteral("redRecordList"), theme, m_model, m_delegate,
                               m_delegate->avatars());
    // Each answer holds the whole year: a pull asks again, there is never more to load.
    m_list->setRefreshAction([this]() -> QCoro::Task<void> { return load(); });
    // The region name is ignored, so a click on any reported region of a row opens that row.
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &) { openRow(index.row()); });
    column->addWidget(m_list, 1);

    // The order matters: the signal is connected first so that no change from here on is missed,
    // and the year is set before load() because load() reads it from the controller.
    connect(m_controller, &RedPackerRecordController::changed, this, &RedPacketRecordView::refresh);
    m_controller->setYear(QString::number(m_currentYear));
    startDetached(load(), "RedPacketRecordView: load");
}

// Tab and year are noted before the wait and compared after it. If tab 0 is still loading when the
// user taps tab 1, a late failure of tab 0 does not raise the failure line over tab 1. The guarded
// pointer is tested first, since the page may be destroyed during the wait and its members must
// not be touched then.
QCoro::Task<void> RedPacketRecordView::load()
{
    QPointer<RedPacketRecordView> self(this);
    const int tab = m_controller->tabIndex();
    const QString year = m_controller->year();
    auto loading = m_controller->loadData();
    const bool ok = co_await std::move(loading);
    // An answer for a tab or year no longer shown says nothing: the query of the shown one decides.
    if (self && tab == m_controller->tabIndex() && year == m_controller->year())
        m_failure->setVisible(!ok);
}

// The index is set before load() starts, as load() takes it as the tab its answer belongs to.
void RedPacketRecordView::selectTab(int index)
{
    m_controller->setTabIndex(index);
    startDetached(load(), "RedPacketRecordView: load the tab");
}

// With a current year of 2026 the picker runs from January 2025 to December 2026; with a clock at
// 2024 it offers 2024 alone. It opens at January of the current year, whatever year is being
// shown.
void RedPacketRecordView::pickYear()
{
    YearMonthPicker::Options options;
    options.title = S::current()->select_time();
    options.first = {kFirstYear, 1};
    // A clock before the first year still offers the year it shows.
    options.first.year = std::min(kFirstYear, m_currentYear);
    options.last = {m_currentYear, 12};
    options.preset = {m_currentYear, 1};
    QPointer<RedPacketRecordView> self(this);
    // The lambda captures nothing and takes the page and options as parameters. A coroutine keeps
    // copies of its parameters, whereas captures would be gone with the lambda object once
    // pickYear returns, while the picker is still open.
    auto picking = [](QPointer<RedPacketRecordView> page, YearMonthPicker::Options o) -> QCoro::Task<void> {
        auto shown = YearMonthPicker::pick(page, o, desktop_workspace::useRootNavigator(page));
        const std::optional<YearMonth> picked = co_await std::move(shown);
        // The page can close while the picker is up, so it is checked again before use. A
        // dismissed picker leaves the year as it was.
        if (!page || !picked)
            co_return;
        // Just the year of the pick counts; the month is dropped. Padding to four digits turns 987
        // into "0987".
        page->m_controller->setYear(QStringLiteral("%1").arg(picked->year, 4, 10, QLatin1Char('0')));
        auto loading = page->load();
        co_await std::move(loading);
    };
    startDetached(picking(self, options), "RedPacketRecordView: pick the year");
}

void RedPacketRecordView::openRow(int row)
{
    // These are the rows refresh() hands to the model for the shown tab, so a view row number can
    // serve as an index here once it is range-checked.
    const QList<QueryRedDetailListDto> &rows = m_controller->rows(m_controller->tabIndex());
    if (row < 0 || row >= rows.size() || rows.at(row).redId.isEmpty())
        return;
    const QueryRedDetailListDto &r = rows.at(row);
    // Outside a navigator the click does nothing.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushPage(
            new RedPacketDetailView(RedPacketArguments{r.head, r.uname, r.redId, std::nullopt}));
}

// Safe to run at any change, as it only copies state outwards. The tabs are not an exclusive
// group, so each one is set by hand; setChecked does not emit clicked, so this does not lead back
// into selectTab.
void RedPacketRecordView::refresh()
{
    const S *s = S::current();
    const int tab = m_controller->tabIndex();
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setChecked(i == tab);
    m_year->setText(m_controller->year() + s->z_red_record_tip_4() + QStringLiteral(" ›"));
    m_count->setText(tab == 1 ? s->z_red_record_tip_6(m_controller->countText())
                              : s->z_red_record_tip_3(m_controller->countText()));
    m_total->setText(m_controller->totalText() + s->z_red_detail_tip_4());
    m_model->setRows(m_controller->rows(tab));
}
