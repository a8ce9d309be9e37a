/*
 * Shows the coin balance and the packages on sale, and answers a tap on the buy button. Loading
 * fetches balance and packages side by side, and static helpers reduce the many reply shapes to a
 * number text and a package list that falls back to built-in entries. The page's state lives in a
 * few members, and rebuild copies all of it to the widgets, so each change is followed by a call
 * to it. Cells are recreated only when a new package list arrives; selection and agreement merely
 * restyle what exists.
 */
#include "app/views/my/coin_store_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/api/api_app_config.h"
#include "app/api/api_my_info.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/name_badge.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/aes_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/legal/privacy_web_view.h"
#include "app/views/my/coin_bill_details.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

namespace {

const QColor kCoinAccent = QColor::fromRgba(0xFF0063FF);
constexpr int kCoinCellGap = 12;
constexpr double kCoinCellAspect = 1.35;

// The text form of a configuration or reply value; "" for a missing or null one.
QString coinTextForm(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return QString();
    return BaseResponse::textOf(object[key]);
}

// Entries that are not objects, or that lack a price or coins, are dropped. An entry without a
// product id stays and is refused only at purchase. When nothing remains the defaults step in, so
// the result is never empty.
QList<CoinPackageItem> coinPackagesOfList(const Json &list)
{
    QList<CoinPackageItem> items;
    for (const Json &element : list) {
        if (!element.is_object())
            continue;
        CoinPackageItem item = CoinPackageItem::fromJson(element);
        if (!item.price.isEmpty() && !item.coins.isEmpty())
            items.append(item);
    }
    return items.isEmpty() ? CoinPackageItem::defaults() : items;
}

} // namespace

// The first spelling of a key wins unless it is missing or null. {"priceYuan":null,"price":"6"}
// gives the price "6", while an empty "priceYuan" is still chosen over a filled "price", and
// coinPackagesOfList then drops the item.
CoinPackageItem CoinPackageItem::fromJson(const Json &object)
{
    CoinPackageItem item;
    item.price = object.contains("priceYuan") && !object["priceYuan"].is_null()
                     ? coinTextForm(object, "priceYuan")
                     : coinTextForm(object, "price");
    item.coins = object.contains("coinAmount") && !object["coinAmount"].is_null()
                     ? coinTextForm(object, "coinAmount")
                     : coinTextForm(object, "coin");
    item.productId = coinTextForm(object, "productId");
    return item;
}

// The fallback list, at ten coins per unit of price. The values are positional: price, coins,
// product id.
QList<CoinPackageItem> CoinPackageItem::defaults()
{
    return {{QStringLiteral("6"), QStringLiteral("60"), QStringLiteral("jb6")},
            {QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("jb10")},
            {QStringLiteral("30"), QStringLiteral("300"), QStringLiteral("jb30")},
            {QStringLiteral("100"), QStringLiteral("1000"), QStringLiteral("jb100")}};
}

// A missing value, an empty text and the literal text "null" all become "0"; anything else gets
// the same number clean-up as the coin bills.
QString CoinStorePage::_normalizeMoney(const std::optional<QString> &value)
{
    if (!value || value->isEmpty() || *value == QLatin1String("null"))
        return QStringLiteral("0");
    return CoinBillDetails::_normalizeNumber(*value);
}

// Accepts an object, JSON inside a string, or a bare value. The string
// {"coinBalance":null,"balance":"120"} is parsed, the null key is passed over and "120" goes on to
// _normalizeMoney. A bare "120" skips the parsing and reaches the last line as it is.
QString CoinStorePage::_balanceFromData(const Json &data)
{
    Json decoded = data;
    if (data.is_string()) {
        const QString trimmed = BaseResponse::textOf(data).trimmed();
        if (CoinBillDetails::startsJson(trimmed)) {
            const std::optional<Json> parsed = json_util::parse(trimmed);
            // Text that opens like JSON but does not parse goes to the decryption untrimmed; an
            // empty outcome becomes "0".
            if (!parsed)
                return _normalizeMoney(AesUtil::decrypt(BaseResponse::textOf(data)));
            decoded = *parsed;
        }
    }
    if (decoded.is_object()) {
        // The order is the preference: "balance" is read only when "coinBalance" is missing or
        // null. An object with neither key counts as zero and is not shown as raw text.
        for (const char *key : {"coinBalance", "balance"}) {
            if (decoded.contains(key) && !decoded[key].is_null())
                return _normalizeMoney(BaseResponse::textOf(decoded[key]));
        }
        return _normalizeMoney(std::nullopt);
    }
    if (data.is_null())
        return _normalizeMoney(std::nullopt);
    return _normalizeMoney(BaseResponse::textOf(data));
}

// Text that does not parse comes back as a JSON string holding that text, so callers must test the
// type of the result before reading into it.
Json CoinStorePage::_safeDecode(const QString &text)
{
    std::optional<Json> parsed = json_util::parse(text);
    return parsed ? std::move(*parsed) : Json(text);
}

// Brings the reply to an array or an object for _packagesFromReply, with null for nothing usable.
// A string that opens like JSON but fails to parse comes back as a string, which the caller also
// answers with the defaults.
Json CoinStorePage::_extractPackagesRaw(const Json &data)
{
    if (data.is_array())
        return data;
    if (data.is_string()) {
        const QString trimmed = BaseResponse::textOf(data).trimmed();
        if (trimmed.isEmpty())
            return Json();
        if (CoinBillDetails::startsJson(trimmed))
            return _safeDecode(trimmed);
        // Wrapped so that the caller handles plain text like a configured "content". The text
        // "abc" becomes {"content":"abc"}, is not decoded to a list there, and ends as the default
        // packages.
        return Json{{"content", trimmed}};
    }
    // The config reply arrives already unwrapped from its "content", so a configured {"packages": [...]}
    // comes as an object without "content": it is as usable as one with it.
    if (data.is_object() && ((data.contains("content") && !data["content"].is_null()) ||
                             (data.contains("packages") && data["packages"].is_array())))
        return data;
    return Json();
}

// Goes through the accepted shapes from the most direct to the most nested: an array, "packages",
// a "content" array, then "content" as JSON text. A failed request, an unknown shape and an
// exception all give the defaults, so the page has something to select in each case.
QList<CoinPackageItem> CoinStorePage::_packagesFromReply(const BaseResponse &reply)
{
    if (!reply.isSuccess())
        return CoinPackageItem::defaults();
    try {
        const Json raw = _extractPackagesRaw(reply.data);
        if (raw.is_array())
            return coinPackagesOfList(raw);
        if (!raw.is_object())
            return CoinPackageItem::defaults();
        if (raw.contains("packages") && raw["packages"].is_array())
            return coinPackagesOfList(raw["packages"]);
        if (raw.contains("content") && raw["content"].is_array())
            return coinPackagesOfList(raw["content"]);
        if (!raw.contains("content") || !raw["content"].is_string())
            return CoinPackageItem::defaults();
        // The second decoding, for JSON stored as text inside JSON. With the content text
        // {"packages":[{"price":"6","coin":"60"}]} the inner object yields one package of 60
        // coins.
        const Json inner = _safeDecode(BaseResponse::textOf(raw["content"]));
        if (inner.is_array())
            return coinPackagesOfList(inner);
        if (inner.is_object() && inner.contains("packages") && inner["packages"].is_array())
            return coinPackagesOfList(inner["packages"]);
        // An empty array is passed on purposefully to reach the fallback in coinPackagesOfList.
        return coinPackagesOfList(Json::array());
    } catch (const std::exception &) {
        return CoinPackageItem::defaults();
    }
}

// Removes one layer of JSON quoting through the parser, so escapes are resolved too: "a=\"1\""
// becomes a="1". Text that merely begins and ends with quotes, such as "a"&"b", is no single JSON
// string and comes back trimmed but otherwise unchanged.
QString CoinStorePage::_unwrapJsonString(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The length test is needed because a lone quote character both starts and ends with a quote.
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('"')) || !trimmed.endsWith(QLatin1Char('"')))
        return trimmed;
    const std::optional<Json> parsed = json_util::parse(trimmed);
    if (!parsed || !parsed->is_string())
        return trimmed;
    return BaseResponse::textOf(*parsed).trimmed();
}

// Tries the decryption first and keeps the received text when that yields nothing, so both
// enciphered and plain replies work. Null or blank data gives an empty text.
QString CoinStorePage::_extractOrderInfo(const Json &data)
{
    const QString text = data.is_null() ? QString() : BaseResponse::textOf(data).trimmed();
    if (text.isEmpty())
        return QString();
    const QString deciphered = AesUtil::decrypt(text).trimmed();
    return _unwrapJsonString(deciphered.isEmpty() ? text : deciphered);
}

// An empty return means there is no problem. The word "null" is rejected like an empty text.
QString CoinStorePage::orderTextProblem(const QString &orderText)
{
    return orderText.isEmpty() || orderText == QLatin1String("null") ? S::current()->coin_pay_params_empty()
                                                                     : QString();
}

QString CoinStorePage::payResultText(const QString &resultStatus, const QString &memo)
{
    if (resultStatus == QLatin1String("9000"))
        return S::current()->coin_pay_submitted();
    if (resultStatus == QLatin1String("6001"))
        return S::current()->coin_pay_cancelled();
    if (resultStatus == QLatin1String("8000"))
        return S::current()->coin_pay_pending();
    if (resultStatus == QLatin1String("6002"))
        return S::current()->coin_pay_network_error();
    // Any other status, the empty one included, is explained by the memo when it has visible text,
    // and by the general retry text otherwise.
    const QString trimmed = memo.trimmed();
    return trimmed.isEmpty() ? S::current()->coin_pay_failed_retry()
                             : S::current()->coin_pay_failed_because(trimmed);
}

CoinStorePage::CoinStorePage(QWidget *parent) : QWidget(parent)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("CoinStorePage"), S::current()->coin_my_coins());
    QVBoxLayout *column = frame.column;
    m_navBar = frame.navBar;
    m_bills = new QPushButton(S::current()->z_my_wallet_tip_6(), m_navBar);
    m_bills->setObjectName(QStringLiteral("coinBillsAction"));
    m_bills->setFlat(true);
    m_bills->setCursor(Qt::PointingHandCursor);
    m_bills->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:14px;color:%1;}")
            .arg(theme.onSurface.name()));
    connect(m_bills, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushPage(new CoinBillDetails);
    });
    m_navBar->setActions({m_bills});

    // The body: a spinner while loading, then the header and the packages.
    auto *body = new QWidget(this);
    m_bodyStack = new QStackedLayout(body);
    auto *spinnerBox = new QWidget(body);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new SpinKitCircle(kCoinAccent, 32, 1200, spinnerBox), 0, Qt::AlignCenter);
    // The order of insertion matters: rebuild selects the spinner as index 0 and the content as
    // index 1.
    m_bodyStack->addWidget(spinnerBox);

    auto *content = new QWidget(body);
    content->setObjectName(QStringLiteral("coinStoreContent"));
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 16, 16, 0);
    contentColumn->setSpacing(16);
    auto *header = new QWidget(content);
    header->setObjectName(QStringLiteral("coinStoreHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(
        QStringLiteral("#coinStoreHeader{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #0063FF,"
                       "stop:1 #4F8BFF);border-radius:12px;}"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(12);
    const AuthedInfo user = UserInfoVm::instance().currentUser();
    headerRow->addWidget(new HttpHeaderNetWorkImage(user.uid(), 56, 56, {}, header));
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    headerTexts->addWidget(new NameBadge(user.userVip.value_or(QStringLiteral("0")),
                                         user.nickname.value_or(QString()), 18, Qt::white, header),
                           0, Qt::AlignLeft);
    auto *balanceCaption = new QLabel(S::current()->coin_balance(), header);
    balanceCaption->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.85);font-size:13px;"));
    headerTexts->addWidget(balanceCaption);
    m_balanceLabel = new QLabel(header);
    m_balanceLabel->setObjectName(QStringLiteral("coinBalance"));
    // The text comes from a server reply; plain format keeps markup in it from being interpreted.
    m_balanceLabel->setTextFormat(Qt::PlainText);
    m_balanceLabel->setStyleSheet(QStringLiteral("color:white;font-size:22px;font-weight:bold;"));
    headerTexts->addWidget(m_balanceLabel);
    headerRow->addLayout(headerTexts, 1);
    contentColumn->addWidget(header);

    // This callback creates m_grid and its layout, which layoutCells and rebuildCells use without
    // a null test. It has to have run before the first rebuild at the end of the constructor.
    auto *region = new DesktopScrollRegion([this](QWidget *context, QScrollBar *) {
        auto *scroll = new QScrollArea(context);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(0, 0, 0, 16);
        innerColumn->setSpacing(12);
        auto *title = new QLabel(S::current()->coin_packages(), inner);
        title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;color:%1;")
                                 .arg(ThemeManager::currentOrFallbackTheme().onSurface.name()));
        innerColumn->addWidget(title);
        m_grid = new QWidget(inner);
        m_grid->installEventFilter(this);
        m_gridLayout = new QGridLayout(m_grid);
        m_gridLayout->setContentsMargins(0, 0, 0, 0);
        m_gridLayout->setSpacing(kCoinCellGap);
        innerColumn->addWidget(m_grid);
        innerColumn->addStretch(1);
        scroll->setWidget(inner);
        return scroll;
    });
    contentColumn->addWidget(region, 1);
    m_bodyStack->addWidget(content);
    column->addWidget(body, 1);

    // The bottom bar, shown while loading too.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("coinStoreBottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#coinStoreBottomBar{background:%1;border-top:1px solid %2;}")
                           .arg(theme.card.name(), theme.divider.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    auto *barTexts = new QVBoxLayout;
    barTexts->setSpacing(6);
    m_selectedCoins = new QLabel(bar);
    m_selectedCoins->setObjectName(QStringLiteral("coinSelected"));
    m_selectedCoins->setTextFormat(Qt::PlainText);
    m_selectedCoins->setStyleSheet(
        QStringLiteral("font-size:24px;font-weight:bold;color:%1;").arg(theme.onSurface.name()));
    barTexts->addWidget(m_selectedCoins);
    auto *agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(4);
    m_box = new QPushButton(bar);
    m_box->setObjectName(QStringLiteral("coinAgreeBox"));
    m_box->setFixedSize(18, 18);
    m_box->setCursor(Qt::PointingHandCursor);
    connect(m_box, &QPushButton::clicked, this, &CoinStorePage::flipAgreement);
    agreeRow->addWidget(m_box);
    // %1 is left open here and filled once per button, with the text colour and with the accent
    // colour.
    const QString linkStyle = QStringLiteral("QPushButton{border:none;background:transparent;font-size:12px;"
                                             "color:%1;padding:0;}");
    m_agreeText = new QPushButton(S::current()->wallet_read_and_agree(), bar);
    m_agreeText->setObjectName(QStringLiteral("coinAgreeText"));
    m_agreeText->setFlat(true);
    m_agreeText->setStyleSheet(linkStyle.arg(theme.onSurface.name()));
    connect(m_agreeText, &QPushButton::clicked, this, &CoinStorePage::flipAgreement);
    agreeRow->addWidget(m_agreeText);
    m_terms = new QPushButton(S::current()->login_agreement_tip_2(), bar);
    m_terms->setObjectName(QStringLiteral("coinTermsLink"));
    m_terms->setFlat(true);
    m_terms->setCursor(Qt::PointingHandCursor);
    m_terms->setStyleSheet(linkStyle.arg(kCoinAccent.name()));
    connect(m_terms, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushPage(new PrivacyWebView(AgreementDialog::termsUrl()));
    });
    agreeRow->addWidget(m_terms);
    agreeRow->addStretch(1);
    barTexts->addLayout(agreeRow);
    barRow->addLayout(barTexts, 1);
    m_buy = new QPushButton(S::current()->coin_buy_now(), bar);
    m_buy->setObjectName(QStringLiteral("coinBuy"));
    m_buy->setFixedSize(94, 44);
    m_buy->setCursor(Qt::PointingHandCursor);
    m_buy->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:22px;"
                       "font-size:15px;font-weight:bold;}QPushButton:disabled{background:#9DB8F0;}")
            .arg(kCoinAccent.name()));
    connect(m_buy, &QPushButton::clicked, this, &CoinStorePage::_onBuy);
    barRow->addWidget(m_buy);
    column->addWidget(bar);

    // rebuild touches widgets from the whole page, so it must come after all of them are built.
    // The load follows, because its first step calls rebuild again.
    rebuild();
    startDetached(_loadData(), "CoinStorePage: load");
}

bool CoinStorePage::eventFilter(QObject *watched, QEvent *event)
{
    // The cells keep their shape: their height follows the grid's width.
    if (watched == m_grid && event->type() == QEvent::Resize)
        layoutCells();
    return QWidget::eventFilter(watched, event);
}

void CoinStorePage::selectPackage(int index)
{
    if (index < 0 || index >= m_packages.size())
        return;
    // Keeps a copy of the package and not its index, so the choice survives a later replacement of
    // m_packages.
    m_selected = m_packages.at(index);
    rebuild();
}

void CoinStorePage::flipAgreement()
{
    m_agreed = !m_agreed;
    rebuild();
}

// A QCoro task starts running when it is created, so the balance request goes out while the
// package request is still pending; awaiting them one after the other only collects the results.
// The spinner stays until both have finished. Without a user id the balance is not requested.
QCoro::Task<void> CoinStorePage::_loadData()
{
    QPointer<CoinStorePage> self(this);
    m_loading = true;
    rebuild();
    const QString userId = UserInfoVm::instance().currentUser().uid();
    auto packages = _loadPackagesFromConfig();
    if (!userId.isEmpty()) {
        auto balance = _fetchCoinBalance(userId);
        co_await std::move(balance);
    }
    co_await std::move(packages);
    // The page may be destroyed during either wait, so no member may be touched before this test.
    if (!self)
        co_return;
    // Preselects the first package only when nothing is chosen, so a reload keeps the user's
    // selection.
    if (!m_packages.isEmpty() && !m_selected)
        m_selected = m_packages.first();
    m_loading = false;
    rebuild();
}

// The id is taken by value because a reference could dangle once the coroutine suspends. After a
// failed reply the previous balance stays.
QCoro::Task<void> CoinStorePage::_fetchCoinBalance(QString userId)
{
    QPointer<CoinStorePage> self(this);
    const BaseResponse reply = co_await ApiMyInfo::instance().getIosCoinBalance(userId);
    if (!self || !reply.isSuccess())
        co_return;
    m_balance = _balanceFromData(reply.data);
    rebuild();
}

QCoro::Task<void> CoinStorePage::_loadPackagesFromConfig()
{
    QPointer<CoinStorePage> self(this);
    const BaseResponse reply = co_await ApiAppConfig::instance().getCoinPackageConfig();
    if (!self)
        co_return;
    // The cells must be rebuilt directly after this assignment: rebuild reads m_packages at every
    // cell's index, and a shorter list with the old cells would be read past its end.
    m_packages = _packagesFromReply(reply);
    rebuildCells();
}

void CoinStorePage::_onBuy()
{
    if (!DesktopPayment::allow(this))
        return;
    const QString message = _buyBehindGate();
    if (!message.isEmpty())
        IMToast::showDetached(message);
}

// Returns the first obstacle in a fixed order: agreement, package, login, product id. With both
// the agreement and the login missing, only the agreement is mentioned. A purchase already running
// gives an empty text, for which _onBuy shows nothing.
QString CoinStorePage::_buyBehindGate()
{
    if (m_buying)
        return QString();
    if (!m_agreed)
        return S::current()->coin_agree_first();
    if (!m_selected)
        return S::current()->coin_pick_package();
    if (UserInfoVm::instance().currentUser().uid().isEmpty())
        return S::current()->good_number_login_first();
    if (m_selected->productId.isEmpty())
        return S::current()->coin_package_no_product();
    m_buying = true;
    rebuild();
    // The payment would go through a payment plug-in, which this client does not carry: that is the
    // answer, and the purchase ends.
    const QString message = S::current()->wallet_pay_plugin_missing();
    m_buying = false;
    rebuild();
    return message;
}

// Replaces all cells, one per package and in the same order. The old ones are deleted at once, so
// this must not be called from a cell's own click; selectPackage calls only rebuild.
void CoinStorePage::rebuildCells()
{
    for (QPushButton *cell : std::as_const(m_cells))
        delete cell;
    m_cells.clear();
    for (int i = 0; i < m_packages.size(); ++i) {
        auto *cell = new QPushButton(m_grid);
        cell->setObjectName(QStringLiteral("coinPackage%1").arg(i));
        cell->setCursor(Qt::PointingHandCursor);
        // Qt flips the checked state on each click, even on the cell already selected. rebuild
        // then sets it again from m_selected, so a second tap does not clear the choice.
        cell->setCheckable(true);
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(12, 12, 12, 12);
        auto *chip = new QLabel(QStringLiteral("¥") + m_packages.at(i).price, cell);
        chip->setObjectName(QStringLiteral("coinPackagePrice"));
        chip->setTextFormat(Qt::PlainText);
        // Lets a click on the label reach the button beneath it.
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        cellColumn->addWidget(chip, 0, Qt::AlignLeft);
        auto *coins = new QLabel(S::current()->coin_package_coins(m_packages.at(i).coins), cell);
        coins->setObjectName(QStringLiteral("coinPackageCoins"));
        coins->setTextFormat(Qt::PlainText);
        coins->setAttribute(Qt::WA_TransparentForMouseEvents);
        coins->setStyleSheet(QStringLiteral("font-size:20px;font-weight:bold;color:%1;")
                                 .arg(ThemeManager::currentOrFallbackTheme().onSurface.name()));
        cellColumn->addStretch(1);
        cellColumn->addWidget(coins);
        connect(cell, &QPushButton::clicked, this, [this, i] { selectPackage(i); });
        // Two columns filled row by row: package 3 lands in row 1, column 1.
        m_gridLayout->addWidget(cell, i / 2, i % 2);
        m_cells.append(cell);
    }
    rebuild();
}

// Half the grid's width less the gap is one cell, and the height follows from the aspect of width
// to height. A grid 372 wide gives cells of 180, and 180 / 1.35 makes them 133 high. Before the
// grid has a width nothing is set; its resize event brings the call back through eventFilter.
void CoinStorePage::layoutCells()
{
    const int width = std::max(0, m_grid->width() - kCoinCellGap) / 2;
    if (width <= 0)
        return;
    for (QPushButton *cell : std::as_const(m_cells))
        cell->setFixedHeight(int(width / kCoinCellAspect));
}

// Safe to repeat, as it only copies state to the widgets and changes none of it. It relies on
// m_cells and m_packages having matching indexes.
void CoinStorePage::rebuild()
{
    m_bodyStack->setCurrentIndex(m_loading ? 0 : 1);
    m_balanceLabel->setText(m_balance);
    m_selectedCoins->setText(
        S::current()->vip_coin_price(m_selected ? m_selected->coins : QStringLiteral("0")));
    m_box->setText(m_agreed ? QStringLiteral("✓") : QString());
    m_box->setStyleSheet(
        m_agreed ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:3px;"
                                  "font-size:12px;padding:0;}")
                       .arg(kCoinAccent.name())
                 : QStringLiteral("QPushButton{background:transparent;border:1px solid #B0B0B0;"
                                  "border-radius:3px;padding:0;}"));
    m_buy->setText(m_buying ? S::current()->coin_buying() : S::current()->coin_buy_now());
    m_buy->setEnabled(!m_buying);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    layoutCells();
    for (int i = 0; i < m_cells.size(); ++i) {
        QPushButton *cell = m_cells.at(i);
        // Compared by id(), since m_selected is a copy; packages with equal ids are highlighted
        // together.
        const bool on = m_selected && m_selected->id() == m_packages.at(i).id();
        cell->setChecked(on);
        cell->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;border:%2px solid %3;border-radius:12px;}")
                .arg(theme.card.name())
                .arg(on ? 2 : 1)
                .arg(on ? kCoinAccent.name() : theme.divider.name()));
        if (auto *chip = cell->findChild<QLabel *>(QStringLiteral("coinPackagePrice")))
            chip->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:8px;padding:2px 8px;"
                                               "font-size:13px;")
                                    .arg(on ? kCoinAccent.name() : QStringLiteral("#EEF2F7"),
                                         on ? QStringLiteral("white") : QStringLiteral("#475467")));
    }
}
