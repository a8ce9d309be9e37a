/*
 * Shows the gifts that can be sent in a live room, together with the balance and a recharge
 * button. The panel fills itself: its constructor starts a coroutine that fetches the gifts, then
 * the balance, and finally signals that loading is over. Cells only report taps; the panel holds
 * the selected index and tells the cells how to look. Sending passes from a cell's button through
 * the payment gate to the API, then to a notice in the room, and ends by closing the panel. The
 * coroutines hold guarded pointers because the panel or the controller can disappear during a
 * wait.
 */
#include "app/views/live/view/live_gift_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/cached_network_image.h"
#include "app/desktop/desktop_payment.h"
#include "app/router/navigator.h"
#include "app/styles/thin_scroll_bar.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/json_util.h"
#include "app/views/live/api_live.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/entity/gift_list_entity.h"
#include "app/views/live/entity/gift_msg_entity.h"
#include "l10n/s.h"

namespace live {

namespace live_gift_panel {
namespace {

constexpr int kPicture = 60;
const QColor kAccent(0xFF, 0x3B, 0x8B);

// Plain text keeps a gift name from being read as markup. Mouse events pass through the label, so
// a click on the text still reaches the cell behind it. The style uses the colour's name, which
// carries no alpha, so pass opaque colours.
QLabel *panelText(const QString &text, int size, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(
        QStringLiteral("color:%1;font-size:%2px;background:transparent;").arg(colour.name()).arg(size));
    return label;
}

// A small wallet: a gold purse with its clasp.
QPixmap walletIcon()
{
    // At a device ratio of 2 the pixmap holds 32 by 32 pixels but is still drawn in 16 by 16
    // coordinates. The ratio has to be set before the painter opens for those coordinates to
    // apply. Without an application object it falls back to 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xC1, 0x07));
    p.drawRoundedRect(QRectF(1, 3, 14, 11), 2.5, 2.5);
    p.setBrush(QColor(0xB2, 0x7C, 0x00));
    p.drawRoundedRect(QRectF(9, 6.5, 6, 4), 1.5, 1.5);
    return pixmap;
}

} // namespace
} // namespace live_gift_panel

using namespace live_gift_panel;

// ---- Cell ----

QString GiftCell::priceText(double price)
{
    // Up to 15 significant digits are printed without trailing zeros, and whole numbers then get
    // one decimal: 5 becomes "5.0", 9.9 stays "9.9". Exponent forms such as "1e+20" are left
    // alone.
    QString text = QString::number(price, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

GiftCell::GiftCell(const GiftDetailsEntity &gift, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("liveGiftCell"));
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(4);
    auto *picture = new CachedNetworkImage(this);
    picture->setObjectName(QStringLiteral("liveGiftPicture"));
    picture->setFixedSize(kPicture, kPicture);
    // Decoding at 120 px, twice the size shown, keeps the picture sharp on dense screens.
    picture->setDecodeSize(QSize(kPicture * 2, kPicture * 2));
    picture->setFit(CachedNetworkImage::Fit::contain);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setUrl(ImageCdnUrl::resolve(gift.giftUrl.value_or(QString())));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    m_name = panelText(gift.giftName.value_or(QString()), 12, Qt::white, this);
    m_name->setObjectName(QStringLiteral("liveGiftName"));
    m_name->setAlignment(Qt::AlignCenter);
    column->addWidget(m_name);
    // A gift without a price shows no price line.
    if (gift.giftPrice) {
        m_price = panelText(S::current()->live_gift_price(priceText(*gift.giftPrice)), 11, QColor(0xAA, 0xAA, 0xAA),
                            this);
        m_price->setObjectName(QStringLiteral("liveGiftPrice"));
        m_price->setAlignment(Qt::AlignCenter);
        column->addWidget(m_price);
    }
    column->addStretch(1);
    // The button is a child of the cell but not part of the column; resizeEvent lays it along the
    // bottom edge, so showing it does not push the other items around.
    m_send = new QPushButton(S::current()->live_gift_send(), this);
    m_send->setObjectName(QStringLiteral("liveGiftSend"));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setFixedHeight(26);
    // The lower corners are rounded by 8 px, the same radius as the selection frame in paintEvent.
    m_send->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:0;"
                                         "border-bottom-left-radius:8px;border-bottom-right-radius:8px;"
                                         "font-size:13px;}")
                              .arg(kAccent.name()));
    m_send->hide();
    connect(m_send, &QPushButton::clicked, this, &GiftCell::sendTapped);
}

// Swaps the name for the send button and repaints for the frame. The price label is left alone,
// since a gift without a price has none.
void GiftCell::setSelected(bool selected)
{
    m_selected = selected;
    m_name->setVisible(!selected);
    m_send->setVisible(selected);
    update();
}

void GiftCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs the release to fall inside the cell, so dragging off it calls the tap off. A
    // click on the visible send button is taken by the button and arrives as sendTapped instead.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

void GiftCell::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 px leaves room for the outer half of the 1.5 px pen, which the widget's edge
    // would otherwise cut.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(kAccent, 1.5));
    p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 40));
    p.drawRoundedRect(box, 8, 8);
}

void GiftCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_send->setGeometry(0, height() - m_send->height(), width(), m_send->height());
}

// ---- Panel ----

GiftPanelView::GiftPanelView(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("liveGiftPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 8);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(panelText(S::current()->live_gift_title(), 16, Qt::white, this));
    header->addStretch(1);
    auto *wallet = new QLabel(this);
    wallet->setPixmap(walletIcon());
    header->addWidget(wallet);
    m_balanceLabel = panelText(m_balance, 14, Qt::white, this);
    m_balanceLabel->setObjectName(QStringLiteral("liveGiftBalance"));
    header->addWidget(m_balanceLabel);
    m_recharge = new QPushButton(S::current()->live_recharge(), this);
    m_recharge->setObjectName(QStringLiteral("liveGiftRecharge"));
    m_recharge->setCursor(Qt::PointingHandCursor);
    m_recharge->setFlat(true);
    m_recharge->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;border:none;background:transparent;font-size:14px;}")
            .arg(kAccent.name()));
    connect(m_recharge, &QPushButton::clicked, this, &GiftPanelView::recharge);
    header->addWidget(m_recharge);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The second row scrolls on a narrow window; the platform's light bar would glare on the dark panel.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea,QScrollArea>QWidget,#liveGiftGrid{background:transparent;}") +
        thinScrollBarStyle(QColor(255, 255, 255, 70)));
    scroll->viewport()->setAutoFillBackground(false);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("liveGiftGrid"));
    m_grid->setAutoFillBackground(false);
    // The scroll area takes ownership of the grid, which is why the grid is created without a
    // parent.
    scroll->setWidget(m_grid);
    column->addWidget(scroll, 1);
    // The cells have no layout of their own, so the grid's resize events are watched to place them
    // again.
    m_grid->installEventFilter(this);

    // The coroutine starts running right here, so the grid and the balance label it fills have to
    // exist already.
    startDetached(load(), "live::GiftPanelView.load");
}

// The two requests run one after the other, and a failed gift list does not stop the balance
// request. The guard is checked after each wait before a member is touched. The loaded signal
// follows success and failure alike, provided the panel still exists.
QCoro::Task<void> GiftPanelView::load()
{
    const QPointer<GiftPanelView> self(this);
    auto listing = ApiLive::getLiveGiftList();
    const BaseResponse list = co_await std::move(listing);
    if (!self)
        co_return;
    // A refusal was said by the request pipeline; the panel stays with what it has.
    if (list.isSuccess()) {
        const ApiResult<GiftListEntity> page = list.read<GiftListEntity>(ReadMode::tolerant, Decrypt::yes);
        if (page.value && page.value->lists) {
            // Gifts keep the order of the reply, and that order gives the indexes used for
            // selection.
            for (const GiftDetailsEntity &gift : *page.value->lists)
                m_gifts.push_back(gift);
            rebuildGrid();
        }
    }
    auto asking = ApiLive::getBalance();
    const BaseResponse balance = co_await std::move(asking);
    if (!self)
        co_return;
    if (balance.isSuccess()) {
        // The balance is read as text and shown as received; if it cannot be read, the label keeps
        // what it had.
        const ApiResult<QString> text = balance.read<QString>(ReadMode::tolerant, Decrypt::yes);
        if (text.value) {
            m_balance = *text.value;
            m_balanceLabel->setText(m_balance);
        }
    }
    emit loaded();
}

// Cell i stands for gift i, a match that select() and sendGift() depend on. The old cells go
// first, and their connections with them, while the selected index is kept and applied to the new
// ones.
void GiftPanelView::rebuildGrid()
{
    qDeleteAll(m_cells);
    m_cells.clear();
    for (int i = 0; i < int(m_gifts.size()); ++i) {
        auto *cell = new GiftCell(m_gifts[std::size_t(i)], m_grid);
        connect(cell, &GiftCell::tapped, this, [this, i] { select(i); });
        // No index is needed here: the button shows only on the selected cell, so sendGift() takes
        // the gift from the selected index.
        connect(cell, &GiftCell::sendTapped, this,
                [this] { startDetached(sendGift(), "live::GiftPanelView.send"); });
        cell->setSelected(i == m_selectedIndex);
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        m_cells << cell;
    }
    layoutCells();
}

// Places the cells row by row from the grid's current width; the aspect is width divided by
// height.
void GiftPanelView::layoutCells()
{
    const int width = m_grid->width();
    const int cellWidth = std::max(1, width / kColumns);
    const int cellHeight = int(cellWidth / kCellAspect);
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setGeometry((i % kColumns) * cellWidth, (i / kColumns) * cellHeight, cellWidth,
                                cellHeight);
    // The division rounds up, so a last row with a single cell still counts as a full row.
    const int rows = (int(m_cells.size()) + kColumns - 1) / kColumns;
    // This minimum is what makes the area scroll once the rows outgrow it. It can resize the grid
    // and lead back here through the event filter; an unchanged width then gives the same
    // geometry.
    m_grid->setMinimumHeight(rows * cellHeight);
}

// Telling every cell its state leaves exactly one selected and hides the previous cell's button.
// An index out of range leaves the selection as it was.
void GiftPanelView::select(int index)
{
    if (index < 0 || index >= m_cells.size())
        return;
    m_selectedIndex = index;
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setSelected(i == index);
}

void GiftPanelView::recharge()
{
    // The gate's answer is not used, since nothing follows here in either case.
    DesktopPayment::allow(this);
}

QCoro::Task<void> GiftPanelView::sendGift()
{
    // With nothing selected the method ends before the gate is asked.
    if (m_selectedIndex < 0 || m_selectedIndex >= int(m_gifts.size()))
        co_return;
    // The desktop never pays: the gate says so and the panel stays.
    if (!DesktopPayment::allow(this))
        co_return;
    const QPointer<GiftPanelView> self(this);
    // The gift is copied before the wait because the list belongs to the panel, which may be gone
    // by the time the call returns.
    const GiftDetailsEntity gift = m_gifts[std::size_t(m_selectedIndex)];
    auto giving = giveGift(gift);
    co_await std::move(giving);
    if (self)
        closePanel();
}

// Pays first and tells the room second, so a notice goes out only after the API has accepted the
// gift. From the first wait on, the code uses the local guard and its own copy of the gift, never
// the panel, so the notice can still be sent once the panel is gone.
QCoro::Task<void> GiftPanelView::giveGift(GiftDetailsEntity gift)
{
    const QPointer<LiveController> c = m_controller;
    if (!c)
        co_return;
    // A missing code or type is sent as "0".
    auto paying =
        ApiLive::sendLiveGift(QString::number(gift.giftCode.value_or(0)),
                              QString::number(gift.giftType.value_or(0)), c->liveRoomNo(), c->liveRoomCode());
    const BaseResponse paid = co_await std::move(paying);
    if (!c || !paid.isSuccess())
        co_return;
    GiftMsgEntity notice;
    notice.giftName = gift.giftName;
    notice.giftUrl = gift.giftUrl;
    notice.giftGif = gift.giftGif;
    // One call sends one gift, so the number in the notice is fixed.
    notice.giftNum = QStringLiteral("1");
    co_await c->sendNoticeMessage(json_util::dump(notice.toJson()), 4);
}

// Without a navigator to be found from this widget, nothing happens.
void GiftPanelView::closePanel()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

void GiftPanelView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches 12 px below the widget, so its lower rounded corners fall outside and only
    // the top ones show.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 12), 12, 12);
    p.fillPath(path, QColor(0x1C, 0x1C, 0x1E, 235));
}

// The grid's new size is already set when its resize event arrives, so the cells can be placed
// from it at once. The event is passed on and not swallowed.
bool GiftPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::Resize)
        layoutCells();
    return QWidget::eventFilter(watched, event);
}

} // namespace live
