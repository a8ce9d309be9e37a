/*
 * Shows a user's coin purchases and coin spending as one list, newest first, narrowed to a month
 * and a kind. _loadData() asks for both record lists, _parseRecordList() turns each reply into
 * JSON objects, and mergeRows() makes sorted items of them in m_all. _applyFilter() copies the
 * matching items to m_shown, and rebuild() puts them and the button texts on screen. Changing the
 * month or kind starts at _applyFilter(), so it works on the loaded rows and sends no request.
 */
#include "app/views/my/coin_bill_details.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "app/api/api_my_info.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/spin_kit_circle.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/aes_util.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/money.h"
#include "app/views/chat/red/view/red_rows_model.h"
#include "app/views/my/coin_bill_rows.h"
#include "app/views/my/coin_kind_sheet.h"
#include "app/views/my/wallet_month_picker.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

namespace {

// These texts serve both as the kind of an item and as filter values, which is why passes() can
// compare the two directly.
const QString kCoinRecharge = QStringLiteral("recharge");
const QString kCoinConsume = QStringLiteral("consume");

// The text of the first key whose value is neither null nor the text "null"; "" when none.
QString _readString(const Json &record, std::initializer_list<const char *> keys)
{
    // Keys are tried in the order given: with "createTime" null and "create_time" set, the second
    // is used. An empty text counts as found, so it ends the search and later keys are not looked
    // at.
    for (const char *key : keys) {
        if (!record.contains(key) || record[key].is_null())
            continue;
        const QString text = BaseResponse::textOf(record[key]);
        if (text != QLatin1String("null"))
            return text;
    }
    return QString();
}

// Handles data that is not encrypted: JSON that is already an array or object, or a string holding
// such JSON. Anything else gives nullopt, which sends _parseRecordList() on to decryption.
std::optional<Json> _decodeRaw(const Json &data)
{
    if (data.is_array() || data.is_object())
        return data;
    if (!data.is_string())
        return std::nullopt;
    const QString trimmed = BaseResponse::textOf(data).trimmed();
    return CoinBillDetails::startsJson(trimmed) ? json_util::parse(trimmed) : std::nullopt;
}

std::optional<Json> _decodeResponseData(const Json &data)
{
    // The decrypted text must begin like JSON before it is parsed, so an empty or unreadable
    // result ends as nullopt.
    const QString plain = AesUtil::decrypt(BaseResponse::textOf(data)).trimmed();
    return !plain.isEmpty() && CoinBillDetails::startsJson(plain) ? json_util::parse(plain) : std::nullopt;
}

QString coinFilterArrowed(const QString &text)
{
    return text + QStringLiteral(" ▾");
}

} // namespace

// Reads no balance, bizType or bizName, so those stay empty in a recharge and the text methods
// below fall back to other fields.
CoinBillItem CoinBillItem::recharge(const Json &record)
{
    CoinBillItem item;
    item.kind = kCoinRecharge;
    item.title = S::current()->coin_buy_coins();
    item.createTime = _readString(record, {"createTime", "create_time"});
    item.time = CoinBillDetails::_parseTime(item.createTime);
    item.coinAmount = _readString(record, {"coinAmount", "coin_amount"});
    item.remark = _readString(record, {"remark"});
    item.orderNo = _readString(record, {"orderNo", "order_no"});
    item.productId = _readString(record, {"productId", "product_id"});
    item.priceYuan = _readString(record, {"priceYuan", "price_yuan"});
    return item;
}

CoinBillItem CoinBillItem::consume(const Json &record)
{
    CoinBillItem item;
    item.kind = kCoinConsume;
    item.createTime = _readString(record, {"createTime", "create_time"});
    item.time = CoinBillDetails::_parseTime(item.createTime);
    item.coinAmount = _readString(record, {"coinAmount", "coin_amount"});
    item.bizType = _readString(record, {"bizType", "biz_type"});
    item.bizName = _readString(record, {"bizName", "biz_name"});
    item.remark = _readString(record, {"remark"});
    item.orderNo = _readString(record, {"orderNo", "order_no"});
    item.afterBalance = _readString(record, {"afterBalance", "after_balance"});
    // Needs bizType, so it comes after that field has been read.
    item.title = CoinBillDetails::_consumeTitle(item.bizType);
    return item;
}

// The tests here and in isGoodNumberConsume() are the same as in _consumeTitle(); change them
// together, or a row's title and the filter that finds it will disagree. "vip" in any case must be
// the whole bizType, while "GOOD_NUMBER" may be just a part of it.
bool CoinBillItem::isVipConsume() const
{
    return kind == kCoinConsume &&
           (bizType.contains(QStringLiteral("会员")) || bizType.toUpper() == QLatin1String("VIP"));
}

bool CoinBillItem::isGoodNumberConsume() const
{
    return kind == kCoinConsume && (bizType.contains(QStringLiteral("靓号")) ||
                                    bizType.toUpper().contains(QLatin1String("GOOD_NUMBER")));
}

// The sign comes from the kind, not from the stored amount. An empty amount is shown as zero, so a
// purchase without one reads "+0".
QString CoinBillItem::amountText() const
{
    return (kind == kCoinRecharge ? QStringLiteral("+") : QStringLiteral("-")) +
           CoinBillDetails::_normalizeNumber(coinAmount);
}

QString CoinBillItem::rightTip() const
{
    if (kind == kCoinRecharge && !priceYuan.isEmpty())
        return S::current()->coin_pay_yuan(CoinBillDetails::_normalizeNumber(priceYuan));
    // A recharge never reads a balance, so without a price it gets no tip at all.
    if (!afterBalance.isEmpty())
        return S::current()->coin_balance_after(CoinBillDetails::_normalizeNumber(afterBalance));
    return QString();
}

QString CoinBillItem::subTitle() const
{
    // The condition groups as (recharge or no bizName): those rows use the remark, other
    // consumptions their bizName. A text equal to the title is not repeated below it; the line
    // then falls back to the product id, then the order number. A consumption whose bizName equals
    // its title does not go back to its remark.
    const QString primary = kind == kCoinRecharge || bizName.isEmpty() ? remark : bizName;
    if (!primary.isEmpty() && primary != title)
        return primary;
    if (!productId.isEmpty())
        return S::current()->coin_product_id(productId);
    if (!orderNo.isEmpty())
        return S::current()->wallet_order_no(orderNo);
    return QString();
}

bool CoinBillItem::passes(const QString &filter) const
{
    if (filter.isEmpty())
        return true;
    // The consume filter also lets through VIP and good-number rows, since they are of the same
    // kind; the two filters below pick them out.
    if (filter == kCoinRecharge || filter == kCoinConsume)
        return kind == filter;
    if (filter == QLatin1String("vip"))
        return isVipConsume();
    if (filter == QLatin1String("goodNumber"))
        return isGoodNumberConsume();
    // An unknown filter value hides every row instead of showing them all.
    return false;
}

QList<CoinBillDetails::KindFilter> CoinBillDetails::kindFilters()
{
    // The order matters: the constructor takes the first entry as the starting label, and
    // _showTypePicker() uses positions in this list to translate the picked row into a value.
    return {
        {S::current()->coin_all_bills(), QString()},
        {S::current()->coin_buy_coins(), kCoinRecharge},
        {S::current()->coin_pay_coins(), kCoinConsume},
        {S::current()->coin_buy_vip(), QStringLiteral("vip")},
        {S::current()->coin_buy_good_number(), QStringLiteral("goodNumber")},
    };
}

bool CoinBillDetails::startsJson(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['));
}

// Only whole amounts are rewritten. Empty text becomes "0", while a fraction such as "12.50" and
// text that Money can't parse come back unchanged.
QString CoinBillDetails::_normalizeNumber(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("0");
    const std::optional<Money> amount = Money::parse(text);
    if (!amount)
        return text;
    return amount->isWhole() ? amount->plainText() : text;
}

QString CoinBillDetails::_consumeTitle(const QString &bizType)
{
    const QString upper = bizType.toUpper();
    if (bizType.contains(QStringLiteral("会员")) || upper == QLatin1String("VIP"))
        return S::current()->coin_buy_vip();
    if (bizType.contains(QStringLiteral("靓号")) || upper.contains(QLatin1String("GOOD_NUMBER")))
        return S::current()->coin_buy_good_number();
    return S::current()->coin_pay_coins();
}

QDateTime CoinBillDetails::_parseTime(const QString &text)
{
    // The fallback for text that can't be read. Such rows sort behind newer ones and show up only
    // when the picker is on the epoch's own month.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0).toLocalTime();
    if (text.isEmpty())
        return epoch;
    QString iso = text;
    // Slashes become dashes so one pattern covers both: "2025/03/04 10:20" is split into
    // "2025-03-04" and "10:20". Month and day need two digits, so "2025/3/4" does not match and
    // gives the epoch.
    iso.replace(QLatin1Char('/'), QLatin1Char('-'));
    // A date, or a date and a time joined by a space or "T", optionally with an offset or "Z".
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})(?:[ T](\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?)(Z|[+-]\d{2}:?\d{2})?)?$)"));
    const QRegularExpressionMatch m = shape.match(iso);
    if (!m.hasMatch())
        return epoch;
    // The pattern only checks digits; this rejects days that don't exist, such as 2025-02-30.
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    if (!date.isValid())
        return epoch;
    if (m.captured(2).isEmpty())
        return QDateTime(date, QTime(0, 0));
    const QDateTime parsed =
        QDateTime::fromString(m.captured(1) + QLatin1Char('T') + m.captured(2) + m.captured(3), Qt::ISODate);
    if (!parsed.isValid())
        return epoch;
    // A time with an offset or "Z" is turned into UTC, so its date() is the UTC day; without one
    // it stays local time. "2025-03-04T10:20+08:00" becomes 02:20 UTC.
    return m.captured(3).isEmpty() ? parsed : parsed.toUTC();
}

// A failed reply and one that can't be decoded both give an empty list, so the records of the
// other request can still be shown.
QList<Json> CoinBillDetails::_parseRecordList(const BaseResponse &reply)
{
    QList<Json> records;
    if (reply.error)
        return records;
    std::optional<Json> decoded = _decodeRaw(reply.data);
    if (!decoded)
        decoded = _decodeResponseData(reply.data);
    if (!decoded)
        return records;
    // Points into decoded instead of copying the array, so decoded must stay alive and unchanged
    // until the loop below is done.
    const Json *list = nullptr;
    if (decoded->is_array()) {
        list = &*decoded;
    } else if (decoded->is_object()) {
        // Looks one level down, and the first key that holds an array wins: an object with both
        // "list" and "records" arrays uses "list".
        for (const char *key : {"data", "list", "records"}) {
            if (decoded->contains(key) && (*decoded)[key].is_array()) {
                list = &(*decoded)[key];
                break;
            }
        }
    }
    if (list) {
        for (const Json &element : *list) {
            // Elements that are not objects are dropped, because the item builders look fields up
            // by key.
            if (element.is_object())
                records.append(element);
        }
    }
    return records;
}

QList<CoinBillItem> CoinBillDetails::mergeRows(const QList<Json> &recharges, const QList<Json> &consumes)
{
    QList<CoinBillItem> rows;
    rows.reserve(recharges.size() + consumes.size());
    for (const Json &record : recharges)
        rows.append(CoinBillItem::recharge(record));
    for (const Json &record : consumes)
        rows.append(CoinBillItem::consume(record));
    // Newest first. The sort is stable, so rows with the same time keep the order they were added
    // in: purchases before consumptions, each in the order of its reply.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CoinBillItem &a, const CoinBillItem &b) { return a.time > b.time; });
    return rows;
}

CoinBillDetails::CoinBillDetails(QWidget *parent) : QWidget(parent)
{
    const QDate today = app_clock::now().date();
    m_year = today.year();
    m_month = today.month();
    // The first filter has the empty value, which lets each row through.
    m_kindLabel = kindFilters().first().label;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("CoinBillDetails"), S::current()->z_my_wallet_tip_6());
    QVBoxLayout *column = frame.column;
    m_navBar = frame.navBar;

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("coinBillFilterBar"));
    bar->setFixedHeight(50);
    // A plain QWidget needs this attribute to paint the background given in its style sheet.
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#coinBillFilterBar{background:%1;}").arg(theme.card.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    const QString buttonStyle =
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:15px;"
                       "color:%1;text-align:%2;}");
    m_kindButton = new QPushButton(bar);
    m_kindButton->setObjectName(QStringLiteral("coinBillKind"));
    m_kindButton->setFlat(true);
    m_kindButton->setCursor(Qt::PointingHandCursor);
    m_kindButton->setStyleSheet(buttonStyle.arg(theme.onSurface.name(), QStringLiteral("left")));
    connect(m_kindButton, &QPushButton::clicked, this, &CoinBillDetails::_showTypePicker);
    barRow->addWidget(m_kindButton, 1);
    m_monthButton = new QPushButton(bar);
    m_monthButton->setObjectName(QStringLiteral("coinBillMonth"));
    m_monthButton->setFlat(true);
    m_monthButton->setCursor(Qt::PointingHandCursor);
    m_monthButton->setStyleSheet(buttonStyle.arg(theme.onSurface.name(), QStringLiteral("right")));
    connect(m_monthButton, &QPushButton::clicked, this, &CoinBillDetails::_showDatePicker);
    barRow->addWidget(m_monthButton);
    column->addWidget(bar);
    column->addSpacing(10);

    auto *listBox = new QWidget(this);
    m_listStack = new QStackedLayout(listBox);
    m_list = new RefreshListView(listBox);
    m_list->setObjectName(QStringLiteral("coinBillList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, so the delegate must give
    // equal heights.
    m_list->setUniformItemSizes(true);
    // _loadData() asks without a page number, so there is no further page to fetch.
    m_list->setLoadMoreEnabled(false);
    m_list->setStyleSheet(QStringLiteral("QListView{background:%1;}").arg(theme.card.name()));
    m_model = new CoinBillRowsModel(this);
    m_delegate = new CoinBillRowDelegate(this);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    // Awaiting the load keeps the refresh task running until the new rows are in place.
    m_list->setRefreshAction([this]() -> QCoro::Task<void> {
        auto loading = _loadData();
        co_await std::move(loading);
    });
    m_empty = new QLabel(S::current()->wallet_no_records(), listBox);
    m_empty->setObjectName(QStringLiteral("coinBillEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;background:transparent;"));
    auto *spinnerBox = new QWidget(listBox);
    spinnerBox->setObjectName(QStringLiteral("coinBillSpinner"));
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new SpinKitCircle(QColor(0x00, 0x63, 0xFF), 32, 1200, spinnerBox), 0,
                             Qt::AlignCenter);
    // The order added here fixes the indices rebuild() uses: 0 the list, 1 the empty text, 2 the
    // spinner.
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    m_listStack->addWidget(spinnerBox);
    column->addWidget(listBox, 1);

    // Comes after the widgets, model and stack exist, since it uses all of them; it sets the
    // button texts without waiting for the load.
    rebuild();
    startDetached(_loadData(), "CoinBillDetails: load");
}

CoinBillDetails::~CoinBillDetails() = default;

// A value that matches no filter leaves the current kind, its label and the rows as they are.
void CoinBillDetails::setKind(const QString &value)
{
    for (const KindFilter &filter : kindFilters()) {
        if (filter.value == value) {
            m_kindValue = filter.value;
            m_kindLabel = filter.label;
            _applyFilter();
            return;
        }
    }
}

// The numbers are not checked; a month outside 1 to 12 simply matches no row.
void CoinBillDetails::setMonth(int year, int month)
{
    m_year = year;
    m_month = month;
    _applyFilter();
}

QCoro::Task<void> CoinBillDetails::_loadData()
{
    QPointer<CoinBillDetails> self(this);
    const QString userId = UserInfoVm::instance().currentUser().uid();
    if (userId.isEmpty()) {
        // Nothing can be asked without a user: the page says there is nothing rather than spinning on.
        m_all.clear();
        m_loading = false;
        _applyFilter();
        co_return;
    }
    // Both calls are made before the first reply is awaited, so asking for consumptions does not
    // wait for the purchases.
    auto recharges = ApiMyInfo::instance().getIosCoinRechargeRecords(userId);
    auto consumes = ApiMyInfo::instance().getIosCoinConsumeRecords(userId);
    const BaseResponse rechargeReply = co_await std::move(recharges);
    const BaseResponse consumeReply = co_await std::move(consumes);
    // The page may be closed while the replies are under way; no member may be touched before this
    // test.
    if (!self)
        co_return;
    // If merging throws, m_all keeps its earlier rows because the assignment has not happened yet.
    // The handler still ends the loading state, so the spinner goes away, and then passes the
    // error on to whoever awaits the task.
    try {
        m_all = mergeRows(_parseRecordList(rechargeReply), _parseRecordList(consumeReply));
        m_loading = false;
        _applyFilter();
    } catch (...) {
        m_loading = false;
        _applyFilter();
        throw;
    }
}

void CoinBillDetails::_applyFilter()
{
    // m_shown is rebuilt from m_all on each change and keeps its order, so no sorting is needed
    // here.
    m_shown.clear();
    for (const CoinBillItem &row : std::as_const(m_all)) {
        const QDate date = row.time.date();
        if (date.year() == m_year && date.month() == m_month && row.passes(m_kindValue))
            m_shown.append(row);
    }
    rebuild();
}

void CoinBillDetails::rebuild()
{
    m_kindButton->setText(coinFilterArrowed(m_kindLabel));
    m_monthButton->setText(coinFilterArrowed(S::current()->wallet_year_month(m_year, m_month)));
    m_model->setRows(m_shown);
    // Loading goes before empty, so the "no records" text can't appear while the first answer is
    // still awaited. _loadData() never turns m_loading on, so a later refresh leaves the list in
    // view.
    m_listStack->setCurrentIndex(m_loading ? 2 : m_shown.isEmpty() ? 1 : 0);
}

void CoinBillDetails::_showTypePicker()
{
    QStringList labels;
    int current = 0;
    for (int i = 0; i < kindFilters().size(); ++i) {
        labels << kindFilters().at(i).label;
        if (kindFilters().at(i).value == m_kindValue)
            current = i;
    }
    // The lambda captures nothing and takes the page, labels and index as parameters. A coroutine
    // copies its parameters into its own frame, while captures would live in the lambda object,
    // which ends with this function before the user has picked.
    auto picking = [](QPointer<CoinBillDetails> page, QStringList labels, int current) -> QCoro::Task<void> {
        auto shown = CoinKindSheet::pick(page, labels, current);
        const std::optional<int> picked = co_await std::move(shown);
        // Nothing changes when the page has gone, when no choice came back or when the index is
        // outside the filter list.
        if (!page || !picked || *picked < 0 || *picked >= kindFilters().size())
            co_return;
        page->setKind(kindFilters().at(*picked).value);
    };
    startDetached(picking(QPointer<CoinBillDetails>(this), labels, current),
                  "CoinBillDetails: pick the kind");
}

void CoinBillDetails::_showDatePicker()
{
    wallet_month_picker::open(this, m_year, m_month, [this](int year, int month) { setMonth(year, month); });
}
