/*
 * Builds the number market: a page of classes for personal or group numbers, a sheet that confirms
 * a purchase, and a page that goes through one class in full. The first two groups of functions
 * hold the look both pages share and the price, tag and filter rules. A tab click starts a load,
 * whose reply fills the class list; a search only filters what is already loaded, and both end in
 * a rebuild of the cards. A click on a number passes the payment gate, the sheet, the youth mode
 * check and, for a group number, the choice of a group before the order is sent. Replies arrive
 * through coroutines, so page members are touched again after a wait only once a guard shows that
 * the page still exists.
 */
#include "app/views/my/good_number_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/components/spin_kit_circle.h"
#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/my/select_group_for_good_number.h"
#include "app/views/my/set/youth_mode_service.h"
#include "l10n/s.h"

namespace {

// fromRgba reads the value as alpha, red, green, blue, so this is the opaque #0063FF that the
// header's gradient also starts from.
const QColor kMarketBlue = QColor::fromRgba(0xFF0063FF);
const QColor kMarketOrange(0xFF, 0x8A, 0x00);
constexpr int kMarketPanelRadius = 10;

// Tells a missing text from an empty one for the price rules: both count as no text here, so the
// next price source is tried.
bool marketHasText(const std::optional<QString> &text)
{
    return text.has_value() && !text->isEmpty();
}

// The gradient header both screens share: a back button, then whatever the screen puts in `row`.
QWidget *marketHeader(QWidget *page, QHBoxLayout *&row, QVBoxLayout *&column)
{
    // `row` and `column` are handed back to the caller: the row already starts with the back
    // button, and widgets added to the column land below that row, as the search bar does.
    auto *header = new QWidget(page);
    header->setObjectName(QStringLiteral("goodNumberHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    // The selector by object name keeps the gradient on the header itself; a bare background rule
    // would also reach its child widgets.
    header->setStyleSheet(QStringLiteral("#goodNumberHeader{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                         "stop:0 #0063FF,stop:1 #4F8BFF);}"));
    column = new QVBoxLayout(header);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(10);
    row = new QHBoxLayout;
    row->setSpacing(8);
    auto *back = new QPushButton(QStringLiteral("‹"), header);
    back->setObjectName(QStringLiteral("goodNumberBack"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(32, 32);
    back->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:white;font-size:26px;}"));
    // The navigator is looked up at the click, not while building, because the page is built
    // before it is pushed. Removing this page by name, not whatever is on top, ties the button to
    // its own page.
    QObject::connect(back, &QPushButton::clicked, page, [page] {
        if (Navigator *navigator = Navigator::maybeOf(page))
            navigator->removeRoute(page);
    });
    row->addWidget(back);
    column->addLayout(row);
    return header;
}

// The white panel under the header, its top corners rounded.
QWidget *marketPanel(QWidget *page)
{
    auto *panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("goodNumberPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#goodNumberPanel{background:%1;border-top-left-radius:%2px;"
                                        "border-top-right-radius:%2px;}")
                             .arg(ThemeManager::currentOrFallbackTheme().card.name())
                             .arg(kMarketPanelRadius));
    return panel;
}

// The scrolled content takes the panel's colour (the theme's card), light or dark.
void marketFillCard(QWidget *widget)
{
    // The palette's colours are painted only with auto fill on, so both are set together. This is
    // used for the viewport as well as the content, so no other colour shows where the content is
    // shorter than the panel.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().card);
    palette.setColor(QPalette::Base, ThemeManager::currentOrFallbackTheme().card);
    widget->setPalette(palette);
}

QWidget *marketSpinner(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(new SpinKitCircle(kMarketBlue, 32, 1200, box), 0, Qt::AlignCenter);
    return box;
}

// Texts made per class use a palette and a font, not a style sheet: a sheet per widget is what makes
// rebuilding hundreds of classes per keystroke slow.
QLabel *marketLabel(const QString &text, QWidget *parent, const QColor &color, int pixelSize,
                    bool bold = false)
{
    // Plain text is forced because the text can come from the server: a QLabel left to itself
    // would render a name that looks like markup as rich text.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel *marketGreyText(const QString &text, QWidget *parent)
{
    QLabel *label = marketLabel(text, parent, QColor(0x99, 0x99, 0x99), 14);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton *marketNumberCard(const QString &tag, const QString &number, QWidget *parent)
{
    return new GoodNumberCard(tag, number, parent);
}

// Places the cards row by row: with kColumns at 3, for example, card 4 goes to row 1, column 1.
// Equal stretch on every column, even an empty one, keeps the cards of a short last row as wide as
// the others.
void marketFillGrid(QGridLayout *grid, const QList<QPushButton *> &cards)
{
    for (int i = 0; i < cards.size(); ++i)
        grid->addWidget(cards.at(i), i / good_number_market::kColumns, i % good_number_market::kColumns);
    for (int c = 0; c < good_number_market::kColumns; ++c)
        grid->setColumnStretch(c, 1);
}

// The server's own message goes first; the general text stands in when it is empty, so a failed
// load never leaves the grey label blank.
QString marketErrorOf(const BaseResponse &reply)
{
    const QString msg = reply.serviceMsg();
    return msg.isEmpty() ? S::current()->general_load_failed() : msg;
}

// The blue page with the header on top: the page's column; `row` and `headerColumn` as marketHeader gives.
QVBoxLayout *marketPage(QWidget *page, QHBoxLayout *&row, QVBoxLayout *&headerColumn)
{
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, kMarketBlue);
    page->setPalette(palette);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(marketHeader(page, row, headerColumn));
    return column;
}

// A text button in the market's blue, without a frame.
QPushButton *marketLinkButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:14px;}")
            .arg(kMarketBlue.name()));
    return button;
}

// The panel's scrolled `content`, in the card's colour like the panel.
QScrollArea *marketScroll(QWidget *context, QWidget *content)
{
    auto *scroll = new QScrollArea(context);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    marketFillCard(scroll->viewport());
    marketFillCard(content);
    // The scroll area takes ownership of `content` here, which is why callers may create it
    // without a parent.
    scroll->setWidget(content);
    return scroll;
}

// The panel's three states on `parent`: the spinner, `content`, and the grey text of an empty or failed
// load (`empty`).
QStackedLayout *marketStates(QWidget *parent, QWidget *content, QLabel *&empty)
{
    // The order of adding fixes the indices marketShowState selects: 0 spinner, 1 content, 2 grey
    // text. QStackedLayout makes the first widget added current, so the spinner is shown until a
    // state is chosen.
    auto *states = new QStackedLayout(parent);
    states->addWidget(marketSpinner(parent));
    states->addWidget(content);
    empty = marketGreyText(QString(), parent);
    empty->setObjectName(QStringLiteral("goodNumberEmpty"));
    states->addWidget(empty);
    return states;
}

// The spinner while loading; else the content, or when there is nothing to show the failure or `emptyText`.
void marketShowState(QStackedLayout *states, QLabel *empty, bool loading, bool nothing, const QString &error,
                     const QString &emptyText)
{
    // Loading is tested first, so rows kept from an earlier load stay hidden behind the spinner.
    // An error is shown only if there is nothing else to show.
    if (loading) {
        states->setCurrentIndex(0);
        return;
    }
    if (nothing) {
        empty->setText(error.isEmpty() ? emptyText : error);
        states->setCurrentIndex(2);
        return;
    }
    states->setCurrentIndex(1);
}

} // namespace

// The height is fixed once, from the font sizes in force at construction, and paintEvent lays out
// tag and number inside it. The tooltip gives the whole number, since the painted one may be cut
// short.
GoodNumberCard::GoodNumberCard(const QString &tag, const QString &number, QWidget *parent)
    : QPushButton(parent), m_tag(tag), m_number(number)
{
    setObjectName(QStringLiteral("goodNumberCard"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(good_number_market::cardHeight(FStyle::fontSize10(), FStyle::fontSize15()));
    setToolTip(number);
}

// Draws the whole button without calling the base class, so text or an icon set on the QPushButton
// would not appear. The theme is read at each paint, so a repaint picks up a changed theme.
void GoodNumberCard::paintEvent(QPaintEvent *)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.divider, 1));
    painter.setBrush(theme.card);
    // The half pixel inset centres the 1 pixel pen on the edge pixels; without it the outline
    // would straddle two pixels and be partly clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    QFont tagFont = font();
    tagFont.setPixelSize(qRound(FStyle::fontSize10()));
    const QFontMetrics tagMetrics(tagFont);
    const int tagHeight = qRound(1.6 * FStyle::fontSize10());
    // The tag is as wide as its text plus 5 pixels on each side, but leaves 6 pixels free at each
    // edge of the card. On a card 100 wide, a text of 120 gives min(88, 130) = 88, and the text is
    // then elided to 82.
    const int tagWidth = std::min(width() - 12, tagMetrics.horizontalAdvance(m_tag) + 10);
    const QRect tagRect((width() - tagWidth) / 2, 8, tagWidth, tagHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarketOrange);
    painter.drawRoundedRect(tagRect, 4, 4);
    painter.setFont(tagFont);
    painter.setPen(Qt::white);
    painter.drawText(tagRect, Qt::AlignCenter,
                     tagMetrics.elidedText(m_tag, Qt::ElideRight, tagRect.width() - 6));

    QFont numberFont = font();
    numberFont.setPixelSize(qRound(FStyle::fontSize15()));
    numberFont.setBold(true);
    const QFontMetrics numberMetrics(numberFont);
    // QRect::bottom() is top + height - 1. With font sizes 10 and 15 the card is 64 high and the
    // tag covers 8 to 23, so the number gets y 27 and height 64 - 23 - 10 = 31, which leaves 6
    // pixels below it.
    const QRect numberRect(6, tagRect.bottom() + 4, width() - 12, height() - tagRect.bottom() - 10);
    painter.setFont(numberFont);
    painter.setPen(theme.onSurface);
    painter.drawText(numberRect, Qt::AlignCenter,
                     numberMetrics.elidedText(m_number, Qt::ElideRight, numberRect.width()));
}

namespace good_number_market {

// Cuts at the first dot: "AAA.2" gives "AAA", and a name without a dot is returned whole. A name
// that starts with a dot gives an empty string, which tagOf replaces with a general text.
QString displayName(const QString &classify)
{
    const qsizetype dot = classify.indexOf(QLatin1Char('.'));
    return dot < 0 ? classify : classify.left(dot);
}

QString tagOf(const QString &classify, int kind)
{
    const QString name = displayName(classify);
    if (!name.isEmpty())
        return name;
    return kind == good_number_kind::group ? S::current()->good_number_group() : S::current()->good_number();
}

// Takes the first source that has a value: the number's ext1, the class's iosPrice, then the
// class's price, with "-" if none is set. Empty texts are passed over in the first two, so an
// empty iosPrice still lets the class's price through.
QString marketPrice(const GoodNumberTypeItem &type, const GoodNumberItem &number)
{
    QString price = QStringLiteral("-");
    if (marketHasText(number.ext1))
        price = *number.ext1;
    else if (marketHasText(type.iosPrice))
        price = *type.iosPrice;
    else if (type.price)
        price = *type.price;
    return S::current()->good_number_coin_price(price);
}

// Differs from marketPrice in two ways: an iosPrice that is present counts even when empty, and
// the number's own price is tried before the class's. With no ext1 and no iosPrice, a number at 50
// in a class at 80 gives 50 here and 80 there.
QString morePrice(const GoodNumberTypeItem &type, const GoodNumberItem &number)
{
    QString price = QStringLiteral("-");
    if (marketHasText(number.ext1))
        price = *number.ext1;
    else if (type.iosPrice)
        price = *type.iosPrice;
    else if (number.price)
        price = *number.price;
    else if (type.price)
        price = *type.price;
    return S::current()->good_number_coin_price(price);
}

// Keeps the list's order and stops at kShownPerClass matches, so the limit counts hits and not
// numbers looked at. The keyword may sit anywhere in the number: "88" matches "1880". An empty
// keyword matches all of them.
QList<GoodNumberItem> visibleNumbers(const GoodNumberTypeItem &type, const QString &keyword)
{
    QList<GoodNumberItem> out;
    for (const GoodNumberItem &item : type.goodNumberList) {
        if (out.size() == kShownPerClass)
            break;
        if (keyword.isEmpty() || item.number.contains(keyword, Qt::CaseSensitive))
            out.append(item);
    }
    return out;
}

// Detaching at once takes the widget out of its parent's layout and child list, so a rebuild right
// after no longer finds it. The deletion waits for the event loop, so a widget may be discarded
// while one of its own signals is still being handled.
void discard(QWidget *widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Empties the column except for its last item, which must be the stretch that pushes rows to the
// top; a column holding just the stretch is left as it is. takeAt hands over the layout item, so
// it is deleted here, apart from its widget.
void discardRows(QVBoxLayout *column)
{
    while (column->count() > 1) {
        QLayoutItem *item = column->takeAt(0);
        if (QWidget *w = item->widget())
            discard(w);
        delete item;
    }
}

// Adds up the tag (1.6 times the small font), 25 pixels of gaps and the number line (1.5 times the
// large font). Sizes 10 and 15 give 16 + 25 + 22.5 = 63.5, rounded up to 64 so that nothing is
// cut. A change here has to go with the offsets in GoodNumberCard::paintEvent.
int cardHeight(double scaled10, double scaled15)
{
    return int(std::ceil(1.6 * scaled10 + 25 + 1.5 * scaled15));
}

} // namespace good_number_market

GoodNumberPage::GoodNumberPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GoodNumberPage"));
    QHBoxLayout *row = nullptr;
    QVBoxLayout *headerColumn = nullptr;
    QVBoxLayout *column = marketPage(this, row, headerColumn);
    const QString labels[2] = {S::current()->good_number_id_tab(), S::current()->good_number_group_id_tab()};
    row->addStretch(1);
    for (int i = 0; i < 2; ++i) {
        auto *box = new QVBoxLayout;
        box->setSpacing(2);
        auto *tab = new QPushButton(labels[i], this);
        tab->setObjectName(QStringLiteral("goodNumberKind%1").arg(i + 1));
        tab->setFlat(true);
        tab->setCursor(Qt::PointingHandCursor);
        // The tabs stand for kinds 1 and 2 in this order, and switchKind relies on the same i + 1
        // rule to mark the selected one.
        const int kind = i + 1;
        connect(tab, &QPushButton::clicked, this, [this, kind] { switchKind(kind); });
        box->addWidget(tab);
        auto *bar = new QWidget(this);
        bar->setFixedSize(40, 2);
        bar->setStyleSheet(QStringLiteral("background:white;"));
        box->addWidget(bar, 0, Qt::AlignHCenter);
        row->addLayout(box);
        m_tabs[i] = tab;
        m_bars[i] = bar;
    }
    row->addStretch(1);
    // Balances the 32 pixels of the back button on the left, which keeps the tabs near the middle
    // of the header.
    row->addSpacing(32);

    auto *searchBar = new QWidget(this);
    searchBar->setObjectName(QStringLiteral("goodNumberSearchBar"));
    searchBar->setAttribute(Qt::WA_StyledBackground, true);
    searchBar->setStyleSheet(QStringLiteral("#goodNumberSearchBar{background:white;border-radius:18px;}"));
    searchBar->setFixedHeight(36);
    auto *searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(12, 0, 6, 0);
    searchRow->setSpacing(8);
    auto *icon = new QLabel(QStringLiteral("🔍"), searchBar);
    icon->setStyleSheet(QStringLiteral("color:#999999;"));
    searchRow->addWidget(icon);
    m_search = new QLineEdit(searchBar);
    m_search->setObjectName(QStringLiteral("goodNumberSearch"));
    m_search->setPlaceholderText(S::current()->good_number_search_hint());
    // Just a hint for on-screen keyboards: letters from a real keyboard are still accepted, and
    // simply match no number made of digits.
    m_search->setInputMethodHints(Qt::ImhDigitsOnly);
    m_search->setFrame(false);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit{background:transparent;color:#333333;font-size:14px;}"));
    connect(m_search, &QLineEdit::returnPressed, this, &GoodNumberPage::doSearch);
    searchRow->addWidget(m_search, 1);
    auto *divider = new QWidget(searchBar);
    divider->setFixedSize(1, 16);
    divider->setStyleSheet(QStringLiteral("background:#DDDDDD;"));
    searchRow->addWidget(divider);
    m_searchButton =
        marketLinkButton(S::current()->search(), QStringLiteral("goodNumberSearchButton"), searchBar);
    connect(m_searchButton, &QPushButton::clicked, this, &GoodNumberPage::doSearch);
    searchRow->addWidget(m_searchButton);
    headerColumn->addWidget(searchBar);

    QWidget *panel = marketPanel(this);
    // The list is made inside the region's builder, so m_list and m_listColumn exist only once
    // that has run. That is why rebuild and classCards test for null.
    auto *region = new DesktopScrollRegion([this](QWidget *context, QScrollBar *) {
        m_list = new QWidget;
        m_list->setObjectName(QStringLiteral("goodNumberClasses"));
        m_listColumn = new QVBoxLayout(m_list);
        m_listColumn->setContentsMargins(12, 12, 12, 12);
        m_listColumn->setSpacing(16);
        // This stretch has to stay the last item: discardRows spares the last one, and rebuild
        // inserts the cards in front of it.
        m_listColumn->addStretch(1);
        return marketScroll(context, m_list);
    });
    m_body = marketStates(panel, region, m_empty);
    column->addWidget(panel, 1);

    // A click anywhere outside the field takes its focus away.
    installEventFilter(this);
    // The filter sees only events of the widgets it is installed on, so each child existing now
    // gets it. Cards made later get it in makeClassCard.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // Must come last: it styles the tabs and starts a load that calls showState, so m_tabs,
    // m_bars, m_body and m_empty have to be set.
    switchKind(good_number_kind::personal);
}

// The cards in list order. The closing stretch has no widget and is passed over; before the list
// is built the result is empty.
QList<QWidget *> GoodNumberPage::classCards() const
{
    QList<QWidget *> out;
    if (!m_listColumn)
        return out;
    for (int i = 0; i < m_listColumn->count(); ++i) {
        if (QWidget *w = m_listColumn->itemAt(i)->widget())
            out.append(w);
    }
    return out;
}

// Only watches: the press is passed on, so one click both drops the focus and works the button
// under it. A press on the field itself is left out, as it would lose the focus the user is asking
// for.
bool GoodNumberPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched != m_search && m_search->hasFocus())
        m_search->clearFocus();
    return QWidget::eventFilter(watched, event);
}

void GoodNumberPage::switchKind(int kind)
{
    // The turn is 0 until the first load, so the constructor's call loads even if m_kind already
    // has that value. Later clicks on the selected tab do nothing, which spares a request.
    const bool first = m_loadTurn == 0;
    if (!first && kind == m_kind)
        return;
    m_kind = kind;
    for (int i = 0; i < 2; ++i) {
        const bool selected = i + 1 == kind;
        m_tabs[i]->setStyleSheet(
            QStringLiteral("QPushButton{border:none;background:transparent;font-size:16px;"
                           "color:rgba(255,255,255,%1);font-weight:%2;}")
                .arg(selected ? 255 : 199)
                .arg(selected ? 600 : 300));
        m_bars[i]->setVisible(selected);
    }
    // The coroutine runs up to its first wait inside this call, so the spinner is already showing
    // when switchKind returns.
    startDetached(load(), "GoodNumberPage.load");
}

// Filters the loaded classes without a request. A text of blanks trims to an empty keyword and
// brings everything back. The keyword is kept when the kind changes, so it also applies to the
// next list.
void GoodNumberPage::doSearch()
{
    m_search->clearFocus();
    m_keyword = m_search->text().trimmed();
    rebuild();
}

void GoodNumberPage::setClasses(QList<GoodNumberTypeItem> classes)
{
    // Taking a turn makes a load still under way drop its reply, which would otherwise overwrite
    // the classes given here.
    ++m_loadTurn;
    m_classes = std::move(classes);
    m_error.clear();
    m_loading = false;
    rebuild();
}

// Each load takes a number and its reply counts only while that number is the latest. If the
// personal load has turn 1 and a click on the group tab starts turn 2, the late personal reply
// finds m_loadTurn at 2 and changes nothing, not even the spinner.
QCoro::Task<void> GoodNumberPage::load()
{
    m_loading = true;
    m_error.clear();
    showState();
    const quint64 turn = ++m_loadTurn;
    const int kind = m_kind;
    QPointer<GoodNumberPage> self(this);
    const BaseResponse reply = co_await ApiGoodNumber::instance().selectGoodNumbers(kind);
    // A reply for a kind no longer shown (or overtaken by a later load) is dropped.
    if (!self || turn != m_loadTurn)
        co_return;
    // Cleared on failure as well: marketShowState shows the error only when there are no classes.
    m_classes.clear();
    if (reply.isSuccess()) {
        for (const Json &object : good_number_reader::parseTypeListFromData(reply.data))
            m_classes.append(GoodNumberTypeItem::fromJson(object));
    } else {
        m_error = marketErrorOf(reply);
    }
    m_loading = false;
    rebuild();
}

// Shows the number and the price, and gives its answer as the route's result: false for cancel,
// true for confirm. It neither sends an order nor knows of one; that is up to whoever awaits
// `ask`.
GoodNumberPaySheet::GoodNumberPaySheet(const QString &number, const QString &priceText, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GoodNumberPaySheet"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // Lets what lies behind the sheet show through at the panel's rounded top corners.
    setAttribute(Qt::WA_TranslucentBackground, true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("goodNumberPayPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#goodNumberPayPanel{background:%1;border-top-left-radius:18px;"
                                        "border-top-right-radius:18px;}")
                             .arg(theme.card.name()));
    outer->addWidget(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(14);
    auto *handle = new QWidget(panel);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background:#DDDDDD;border-radius:2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *title = new QLabel(S::current()->good_number_confirm_title(), panel);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("color:%1;font-size:17px;font-weight:bold;").arg(theme.onSurface.name()));
    column->addWidget(title);
    auto *box = new QWidget(panel);
    box->setObjectName(QStringLiteral("goodNumberPayBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#goodNumberPayBox{background:%1;border-radius:10px;}")
                           .arg(theme.scaffoldBackground.name()));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(14, 12, 14, 12);
    const QString plain = QStringLiteral("color:%1;font-size:14px;").arg(theme.onSurface.name());
    auto addRow = [&](int row, const QString &caption, const QString &value, const QString &valueStyle,
                      const QString &name) {
        auto *left = new QLabel(caption, box);
        left->setStyleSheet(plain);
        grid->addWidget(left, row, 0);
        auto *right = new QLabel(value, box);
        right->setObjectName(name);
        right->setTextFormat(Qt::PlainText);
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->setStyleSheet(valueStyle);
        grid->addWidget(right, row, 1);
    };
    addRow(0, S::current()->good_number(), number, plain + QStringLiteral("font-weight:bold;"),
           QStringLiteral("goodNumberPayNumber"));
    addRow(1, S::current()->good_number_to_pay(), priceText,
           QStringLiteral("color:%1;font-size:14px;font-weight:bold;").arg(kMarketOrange.name()),
           QStringLiteral("goodNumberPayPrice"));
    column->addWidget(box);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel = new QPushButton(S::current()->cancel(), panel);
    m_confirm = new QPushButton(S::current()->z_vip_pay_tip(), panel);
    const QString buttonStyle = QStringLiteral("QPushButton{border:none;border-radius:20px;font-size:15px;"
                                               "color:%1;background:%2;}");
    m_cancel->setStyleSheet(buttonStyle.arg(theme.onSurface.name(), theme.scaffoldBackground.name()));
    m_confirm->setStyleSheet(buttonStyle.arg(QStringLiteral("white"), kMarketBlue.name()));
    for (QPushButton *button : {m_cancel, m_confirm}) {
        button->setFixedHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this, QVariant(false));
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this, QVariant(true));
    });
    column->addLayout(buttons);
}

// Only an explicit true counts as consent. A sheet closed with no result, or with one that is not
// a bool, is a no.
QCoro::Task<bool> GoodNumberPaySheet::ask(QWidget *context, QString number, QString priceText)
{
    const std::optional<QVariant> answer =
        co_await Navigator::showBottomSheet(context, new GoodNumberPaySheet(number, priceText));
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

void GoodNumberPage::confirmBuy(const GoodNumberTypeItem &type, const GoodNumberItem &number)
{
    if (m_buying)
        return;
    // Paying is for the phone app: the gate refuses and says so.
    if (!DesktopPayment::allow(this))
        return;
    QPointer<GoodNumberPage> self(this);
    // The lambda captures nothing and takes copies as parameters, because parameters live in the
    // coroutine's frame while captures live in the lambda, which is gone once confirmBuy returns.
    // The references confirmBuy gets may also end with the card that was clicked.
    auto confirmed = [](QPointer<GoodNumberPage> page, GoodNumberTypeItem type,
                        GoodNumberItem number) -> QCoro::Task<void> {
        const bool yes = co_await GoodNumberPaySheet::ask(page, number.number,
                                                          good_number_market::marketPrice(type, number));
        // The page may have been closed while the sheet was open, so the pointer is tested before
        // the order goes on.
        if (yes && page)
            co_await page->buy(type, number);
    };
    startDetached(confirmed(self, type, number), "GoodNumberPage.confirmBuy");
}

// Asks the gate itself, although confirmBuy already did, so a direct call cannot reach the order
// without it.
QCoro::Task<bool> GoodNumberPage::buy(GoodNumberTypeItem type, GoodNumberItem number)
{
    if (!DesktopPayment::allow(this))
        co_return false;
    co_return co_await buyPastGate(std::move(type), std::move(number));
}

// Returns true only after the server has taken the order and the local data is updated. Each step
// before the order may end it with false: youth mode, no signed-in user, no group chosen, or an id
// that is not a whole number. After every wait the page is tested first, since it may have closed
// meanwhile.
QCoro::Task<bool> GoodNumberPage::buyPastGate(GoodNumberTypeItem, GoodNumberItem number)
{
    QPointer<GoodNumberPage> self(this);
    const bool allowed =
        co_await YouthModeService::instance().allowFeature(this, S::current()->youth_feature_good_number());
    if (!allowed || !self)
        co_return false;
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty()) {
        IMToast::showDetached(S::current()->good_number_login_first());
        co_return false;
    }
    const int kind = m_kind;
    QString gId;
    if (kind == good_number_kind::group) {
        Navigator *navigator = Navigator::maybeOf(this);
        if (!navigator)
            co_return false;
        // The selection page answers with the chosen group. Leaving it without a choice gives no
        // usable value, and the purchase ends there without a message.
        const std::optional<QVariant> chosen = co_await navigator->push(new SelectGroupForGoodNumber);
        if (!self || !chosen || !chosen->canConvert<GroupInfoEntity>())
            co_return false;
        gId = chosen->value<GroupInfoEntity>().gid();
        if (gId.isEmpty())
            co_return false;
    }
    m_buying = true;
    // The id is sent as text but must parse as a whole number: "42" passes, "42a" or an empty id
    // ends the purchase before anything is sent.
    bool idOk = false;
    number.id.toLongLong(&idOk);
    if (!idOk) {
        m_buying = false;
        co_return false;
    }
    // m_purchase, when set, takes the place of the real order, with the same arguments and reply.
    // For a personal number the group id passed is empty.
    const Purchase purchase = m_purchase ? m_purchase : [](QString g, QString id, QString u) {
        return ApiGoodNumber::instance().saveGoodNumberByIosCoin(g, id, u);
    };
    BaseResponse reply;
    try {
        reply = co_await purchase(gId, number.id, uid);
    } catch (...) {
        // Without this an exception would leave m_buying set, and confirmBuy would ignore each
        // later click on this page. The exception itself is passed on to the caller.
        if (self)
            m_buying = false;
        throw;
    }
    if (!self)
        co_return false;
    // Only 200 is a bought number here: 10000, success elsewhere, is not what the order answers.
    if (reply.status != 200) {
        const QString msg = reply.serviceMsg();
        IMToast::showDetached(msg.isEmpty() ? S::current()->good_number_buy_failed() : msg);
        m_buying = false;
        co_return false;
    }
    co_await syncAfterPurchase(number.number, gId);
    if (!self)
        co_return false;
    IMToast::showDetached(S::current()->good_number_bought());
    // Fetches the classes again without waiting for them, so the result is returned while the
    // spinner is still showing.
    startDetached(load(), "GoodNumberPage.reload");
    m_buying = false;
    co_return true;
}

// Writes the new number into the data the app keeps locally, so other screens need not wait for
// their own reload. Nothing after the wait for the group list uses a page member, so the page may
// close in the meantime.
QCoro::Task<void> GoodNumberPage::syncAfterPurchase(QString number, QString gId)
{
    if (m_kind == good_number_kind::personal) {
        AuthedInfo user = UserInfoVm::instance().currentUser();
        if (user.uid().isEmpty())
            co_return;
        // Works on a copy and hands it back through updateUserInfo, the view model's own way in
        // for changes.
        user.accountNumber = number;
        user.userGoodNumber = QStringLiteral("1");
        UserInfoVm::instance().updateUserInfo(user);
        co_return;
    }
    // The list is fetched before the lookup so that the record edited is a current one. If the
    // group is not in the map afterwards, nothing is written.
    co_await GroupVm::instance().getGroupList();
    if (const GroupInfoEntity *cached = GroupVm::instance().groupMap().find(gId)) {
        // The entry is copied because the update may replace the very record that `cached` points
        // to.
        GroupInfoEntity record = *cached;
        record.groupNumber = number;
        GroupVm::instance().updateGroupInfoByGroupInfoEntity(record);
    }
}

// The new page gets the kind shown now and its own copy of the class, so a later tab switch or
// reload here does not affect it.
void GoodNumberPage::openClass(const GoodNumberTypeItem &type)
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushPage(new GoodNumberMorePage(m_kind, type));
}

void GoodNumberPage::showState()
{
    marketShowState(m_body, m_empty, m_loading, m_classes.isEmpty(), m_error,
                    S::current()->good_number_no_classes());
}

// Throws away all class cards and makes new ones, then picks the state to show. Both a reply and a
// search end here, so a class without a match keeps its card and says there that nothing is
// available.
void GoodNumberPage::rebuild()
{
    if (m_listColumn) {
        good_number_market::discardRows(m_listColumn);
        for (int i = 0; i < m_classes.size(); ++i)
            m_listColumn->insertWidget(i, makeClassCard(m_classes.at(i)));
    }
    showState();
}

// Builds a header that opens the class and, below it, a grid of the numbers that pass the filter,
// or a grey line if none does. The caller puts the card into the column.
QWidget *GoodNumberPage::makeClassCard(const GoodNumberTypeItem &type)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *card = new QWidget(m_list);
    card->setObjectName(QStringLiteral("goodNumberClass"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QPushButton(card);
    header->setObjectName(QStringLiteral("goodNumberClassHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    QLabel *name =
        marketLabel(good_number_market::displayName(type.classify), header, theme.onSurface, 16, true);
    name->setObjectName(QStringLiteral("goodNumberClassName"));
    // The labels lie on top of the button; unless they let the mouse through, a click on the text
    // would not count as a click on the header.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(name, 1);
    QLabel *chevron = marketLabel(QStringLiteral("›"), header, QColor(0x99, 0x99, 0x99), 20);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(chevron);
    // A QPushButton takes its size from its own text, which is empty here, and not from the layout
    // inside it, so the height has to be given.
    header->setFixedHeight(28);
    // The class is captured by value: `type` refers to an entry of m_classes, which the next load
    // clears while this card may still be there.
    connect(header, &QPushButton::clicked, this, [this, type] { openClass(type); });
    column->addWidget(header);

    const QList<GoodNumberItem> shown = good_number_market::visibleNumbers(type, m_keyword);
    if (shown.isEmpty()) {
        QLabel *none = marketGreyText(S::current()->good_number_none_available(), card);
        none->setObjectName(QStringLiteral("goodNumberNone"));
        column->addWidget(none);
        return card;
    }
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    QList<QPushButton *> cards;
    for (const GoodNumberItem &number : shown) {
        QPushButton *numberCard =
            marketNumberCard(good_number_market::tagOf(type.classify, m_kind), number.number, card);
        connect(numberCard, &QPushButton::clicked, this, [this, type, number] { confirmBuy(type, number); });
        cards.append(numberCard);
    }
    marketFillGrid(grid, cards);
    column->addLayout(grid);
    // These widgets did not exist when the constructor installed the filter, so a click on them
    // would otherwise leave the search field focused.
    for (QPushButton *numberCard : cards)
        numberCard->installEventFilter(this);
    header->installEventFilter(this);
    return card;
}

GoodNumberMorePage::GoodNumberMorePage(int kind, GoodNumberTypeItem type, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_type(std::move(type))
{
    setObjectName(QStringLiteral("GoodNumberMorePage"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    QHBoxLayout *row = nullptr;
    QVBoxLayout *headerColumn = nullptr;
    QVBoxLayout *column = marketPage(this, row, headerColumn);
    auto *title = new QLabel(S::current()->good_number_square(), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:white;font-size:17px;font-weight:bold;"));
    row->addWidget(title, 1);
    row->addSpacing(32);

    QWidget *panel = marketPanel(this);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(12, 12, 12, 0);
    auto *classRow = new QHBoxLayout;
    auto *name = new QLabel(good_number_market::displayName(m_type.classify), panel);
    name->setObjectName(QStringLiteral("goodNumberClassName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(
        QStringLiteral("color:%1;font-size:16px;font-weight:bold;").arg(theme.onSurface.name()));
    classRow->addWidget(name, 1);
    // The refresh button sits above the switched states, so it stays in reach when a page comes
    // back empty or failed.
    m_refresh =
        marketLinkButton(S::current()->good_number_refresh(), QStringLiteral("goodNumberRefresh"), panel);
    connect(m_refresh, &QPushButton::clicked, this, &GoodNumberMorePage::refresh);
    classRow->addWidget(m_refresh);
    panelColumn->addLayout(classRow);

    auto *body = new QWidget(panel);
    auto *region = new DesktopScrollRegion([this](QWidget *context, QScrollBar *) {
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(0, 8, 0, 12);
        m_grid = new QWidget(inner);
        m_gridLayout = new QGridLayout(m_grid);
        m_gridLayout->setContentsMargins(0, 0, 0, 0);
        m_gridLayout->setSpacing(8);
        innerColumn->addWidget(m_grid);
        innerColumn->addStretch(1);
        return marketScroll(context, inner);
    });
    m_body = marketStates(body, region, m_empty);
    panelColumn->addWidget(body, 1);
    column->addWidget(panel, 1);

    startDetached(load(), "GoodNumberMorePage.load");
}

// Only direct children of the grid count, so cards that were just discarded, and have no parent
// any more, are left out even before they are deleted.
QList<QWidget *> GoodNumberMorePage::numberCards() const
{
    return m_grid
               ? m_grid->findChildren<QWidget *>(QStringLiteral("goodNumberCard"), Qt::FindDirectChildrenOnly)
               : QList<QWidget *>();
}

// Goes on to the next page, which replaces the numbers shown. Refusing while a load runs keeps
// replies from overlapping, which is why this page needs no turn count like GoodNumberPage's. The
// page number also stays advanced if the load then fails.
void GoodNumberMorePage::refresh()
{
    if (m_loading)
        return;
    ++m_page;
    startDetached(load(), "GoodNumberMorePage.refresh");
}

QCoro::Task<void> GoodNumberMorePage::load()
{
    m_loading = true;
    m_error.clear();
    showState();
    QPointer<GoodNumberMorePage> self(this);
    // The request uses the class's raw name; displayName is only for showing.
    const BaseResponse reply =
        co_await ApiGoodNumber::instance().selectGoodNumbersWithPage(m_type.rawClassify, m_page, m_kind);
    if (!self)
        co_return;
    // The new page takes the place of the old one and is not appended. A page past the end
    // therefore leaves the list empty, and showState says there are no more.
    m_numbers.clear();
    if (reply.isSuccess()) {
        for (const Json &object : good_number_reader::parseNumberListFromData(reply.data))
            m_numbers.append(GoodNumberItem::fromJson(object));
    } else {
        m_error = marketErrorOf(reply);
    }
    m_loading = false;
    // The old cards must go first, since the new ones are laid out from row 0, column 0 again.
    for (QWidget *old : numberCards())
        good_number_market::discard(old);
    QList<QPushButton *> cards;
    // For groups the tag is always the general group text here, while GoodNumberPage shows the
    // class's name for both kinds when it has one.
    const QString tag = m_kind == good_number_kind::group
                            ? S::current()->good_number_group()
                            : good_number_market::tagOf(m_type.classify, m_kind);
    for (const GoodNumberItem &number : m_numbers) {
        QPushButton *card = marketNumberCard(tag, number.number, m_grid);
        connect(card, &QPushButton::clicked, this, [this, number] { tapNumber(number); });
        cards.append(card);
    }
    marketFillGrid(m_gridLayout, cards);
    showState();
}

// The gate's answer is not used: this page starts no order, whatever the gate returns.
void GoodNumberMorePage::tapNumber(const GoodNumberItem &)
{
    // Paying is for the phone app: the gate refuses and says so.
    DesktopPayment::allow(this);
}

// Uses the same three states as GoodNumberPage, but an empty list reads as "no more", because it
// can simply mean that refresh has gone past the last page.
void GoodNumberMorePage::showState()
{
    marketShowState(m_body, m_empty, m_loading, m_numbers.isEmpty(), m_error,
                    S::current()->good_number_no_more());
}
