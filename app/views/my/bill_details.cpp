/*
 * Shows one month of cash bills under a head with a filter button and a month button. The year,
 * month and filters held by the page are the only input of the list: the model's loader reads them
 * when it needs a page, fetchPage sends the request and readReply turns the answer into rows.
 * Picking filters or a month stores the new values first and then makes the model start over. The
 * model's change signals lead back to rebuild, which keeps the button texts and the empty label in
 * step with the state.
 */
#include "app/views/my/bill_details.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/api/api_my_info.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/my/bill_rows.h"
#include "app/views/my/wallet_month_picker.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

namespace bill_details {

const QString kChevron = QStringLiteral(" ▾");

} // namespace bill_details

// Direction comes before wallet, and a code other than "1" or "2" adds no part. Direction "2" with
// an empty wallet gives just the expense word; two empty fields leave no parts, so the label for
// all bills is used.
QString BillDetails::filterLabel(const BillFilters &filters)
{
    QStringList parts;
    if (filters.direction == QLatin1String("1"))
        parts << S::current()->wallet_income_short();
    else if (filters.direction == QLatin1String("2"))
        parts << S::current()->wallet_expense();
    if (filters.wallet == QLatin1String("1"))
        parts << S::current()->wallet_change();
    else if (filters.wallet == QLatin1String("2"))
        parts << S::current()->wallet_earnings();
    return parts.isEmpty() ? S::current()->coin_all_bills() : parts.join(QStringLiteral("·"));
}

std::optional<BillBean> BillDetails::readReply(const BaseResponse &reply)
{
    const std::optional<Json> decoded = reply.decodedData();
    if (!decoded)
        return std::nullopt;
    // Data that decodes to something else, such as an array, is replaced by an empty object and so
    // counts as a readable reply. Only the nullopt above makes fetchPage report a failed page.
    return BillBean::fromJson(decoded->is_object() ? *decoded : Json::object());
}

// The parameters are taken by value because the coroutine outlives the call: a month or filter
// changed on the page while the request runs does not alter the values this page was asked for.
QCoro::Task<ListPage<BillItem>> BillDetails::fetchPage(QString uid, int year, int month, int page,
                                                       BillFilters filters)
{
    if (uid.isEmpty())
        co_return ListPage<BillItem>::of({});
    // The wallet goes before the direction here, the reverse of their order in BillFilters. Both
    // are plain strings with overlapping codes, so swapping them would compile and quietly filter
    // by the wrong field.
    auto asking = ApiMyInfo::instance().custAccountRecordQueryRecord(uid, year, month, page, filters.wallet,
                                                                     filters.direction);
    const BaseResponse reply = co_await std::move(asking);
    // A reply without a status is reported with code 0, the same code the unreadable data below
    // gets; the message tells them apart.
    if (!reply.isSuccess())
        co_return ListPage<BillItem>::failed(int(reply.status.value_or(0)), BaseResponse::textOf(reply.msg));
    const std::optional<BillBean> bean = readReply(reply);
    if (!bean)
        co_return ListPage<BillItem>::failed(0, QStringLiteral("unreadable bills"));
    co_return ListPage<BillItem>::of(std::vector<BillItem>(bean->list.begin(), bean->list.end()));
}

BillDetails::BillDetails(QWidget *parent) : QWidget(parent)
{
    const QDate today = app_clock::now().date();
    m_year = today.year();
    m_month = today.month();
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("BillDetails"), S::current()->z_my_wallet_tip_1());
    QVBoxLayout *column = frame.column;
    m_navBar = frame.navBar;

    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("billHead"));
    head->setAttribute(Qt::WA_StyledBackground, true);
    head->setStyleSheet(QStringLiteral("#billHead{background:%1;}").arg(theme.card.name()));
    auto *headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(16, 10, 16, 10);
    headColumn->setSpacing(8);
    m_filterButton = new QPushButton(head);
    m_filterButton->setObjectName(QStringLiteral("billFilter"));
    m_filterButton->setCursor(Qt::PointingHandCursor);
    m_filterButton->setFixedHeight(30);
    m_filterButton->setStyleSheet(
        QStringLiteral("QPushButton{border:none;border-radius:15px;background:%1;"
                       "color:%2;font-size:14px;padding:0 14px;}")
            .arg(theme.dark ? QStringLiteral("#2E2E2E") : QStringLiteral("#F2F2F2"), theme.onSurface.name()));
    connect(m_filterButton, &QPushButton::clicked, this, &BillDetails::_showFilterSheet);
    headColumn->addWidget(m_filterButton, 0, Qt::AlignLeft);
    m_monthButton = new QPushButton(head);
    m_monthButton->setObjectName(QStringLiteral("billMonth"));
    m_monthButton->setFlat(true);
    m_monthButton->setCursor(Qt::PointingHandCursor);
    m_monthButton->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:16px;"
                       "font-weight:bold;color:%1;text-align:left;padding:0;}")
            .arg(theme.onSurface.name()));
    connect(m_monthButton, &QPushButton::clicked, this, &BillDetails::_showDatePicker);
    headColumn->addWidget(m_monthButton, 0, Qt::AlignLeft);
    column->addWidget(head);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(theme.divider.name()));
    column->addWidget(divider);

    m_list = new RefreshListView(this);
    m_list->setObjectName(QStringLiteral("billList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(QStringLiteral("QListView{background:%1;}").arg(theme.card.name()));
    // The loader reads the user, month and filters at the moment a page is wanted, not when the
    // model is built. That is why applyFilters and applyMonth need only change the members and
    // start over. The second argument is ignored; the page size is set once through setPageSize.
    m_model = new BillRowsModel(
        [this](int page, int) {
            return fetchPage(UserInfoVm::instance().currentUser().uid(), m_year, m_month, page, m_filters);
        },
        this);
    m_model->setPageSize(ApiMyInfo::kBillPageSize);
    m_delegate = new BillRowDelegate(this);
    // Pictures arrive after their rows were painted, so each arrival repaints the viewport.
    // qOverload<> picks the update() without arguments among QWidget's overloads.
    connect(m_delegate->avatars(), &RowAvatarCache::loaded, m_list->viewport(),
            qOverload<>(&QWidget::update));
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    // Over the list's viewport, so that a pull on an empty month still starts over.
    m_empty = new QLabel(S::current()->wallet_no_records(), m_list->viewport());
    m_empty->setObjectName(QStringLiteral("billEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // The label covers the whole viewport, so without this it would take the mouse events meant
    // for the list beneath.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;background:transparent;"));
    // No layout manages the label, so its size has to follow the viewport's resize events. The
    // filter is installed after m_list and m_empty are set because eventFilter uses both without a
    // null check.
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);
    connect(m_model, &QAbstractItemModel::modelReset, this, &BillDetails::rebuild);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &BillDetails::rebuild);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &BillDetails::rebuild);

    // The two head buttons get their text only in rebuild, so it runs once before any model
    // signal. The refresh comes last, when model, delegate and signals are connected.
    rebuild();
    m_list->startRefresh();
}

BillDetails::~BillDetails() = default;

bool BillDetails::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base class result is returned, so the viewport still handles
    // its own resize.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_list->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

// Derives the visible texts and the empty label from the members and the row count. It changes
// neither the model nor the stored values, so it can run from the model's own signals without
// starting a loop.
void BillDetails::rebuild()
{
    m_filterButton->setText(filterLabel(m_filters) + bill_details::kChevron);
    m_monthButton->setText(S::current()->wallet_year_month(m_year, m_month) + bill_details::kChevron);
    m_empty->setGeometry(m_list->viewport()->rect());
    m_empty->setVisible(m_model->size() == 0);
}

void BillDetails::applyFilters(const BillFilters &filters)
{
    // Stored before startOver, since the loader reads m_filters when page 1 is asked for. There is
    // no comparison with the old value, so confirming the same filters also reloads the list.
    m_filters = filters;
    rebuild();
    m_model->startOver();
}

void BillDetails::applyMonth(int year, int month)
{
    // Year and month are set together before the reload, so no page is asked for with the new year
    // and the old month.
    m_year = year;
    m_month = month;
    rebuild();
    m_model->startOver();
}

void BillDetails::_showFilterSheet()
{
    // The lambda captures nothing on purpose: its object ends with this function while the
    // coroutine goes on waiting for the sheet. Parameters are kept in the coroutine's own frame,
    // captures would not be.
    auto picking = [](QPointer<BillDetails> page, BillFilters current) -> QCoro::Task<void> {
        auto shown = BillFilterSheet::pick(page, current);
        const std::optional<BillFilters> picked = co_await std::move(shown);
        // The page may be destroyed while the sheet is open, in which case the QPointer has become
        // null. An empty pick means the sheet was left without confirming, and the current filters
        // stay.
        if (page && picked)
            page->applyFilters(*picked);
    };
    startDetached(picking(QPointer<BillDetails>(this), m_filters), "BillDetails: pick the filters");
}

void BillDetails::_showDatePicker()
{
    wallet_month_picker::open(this, m_year, m_month,
                              [this](int year, int month) { applyMonth(year, month); });
}
