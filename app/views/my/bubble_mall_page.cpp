/*
 * Shows the chat bubbles in a grid, marks the one in use and lets the user change it. The
 * constructor builds the cells from catalogue(), then loads the stored id in the background and
 * marks it. A click on a cell's button runs _applyBubble(), which either shows the VIP tip or
 * stores the id, marks it and has BubbleNotifier load again. catalogue() is the common thread:
 * cells, buttons and the checks on stored ids depend on its ids and order. The coroutines hold a
 * QPointer to the page and stop when it is gone after a wait.
 */
#include "app/views/my/bubble_mall_page.h"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/desktop/desktop_workspace.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/bubble/bubble_style_helper.h"
#include "app/views/my/vip_view.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

namespace bubble_mall_page {
namespace {

constexpr qreal kCellAspect = 0.6; // width : height
constexpr int kNameHeight = 22;
constexpr int kButtonHeight = 28;
const char kHighlight[] = "#487BDF";

// The preview on a card-coloured panel: the picture across the whole width, or a bubble outline when
// there is no picture to show.
class PreviewPanel : public QWidget {
public:
    // A resource that can't be loaded leaves m_picture null, which paintEvent() answers with the
    // drawn outline instead of an error.
    PreviewPanel(const QString &resource, QWidget *parent) : QWidget(parent), m_picture(resource) {}

    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(panel, ThemeManager::currentCardColor());
        if (hasPicture()) {
            // The clip keeps the picture inside the rounded corners. The picture always takes the
            // full width and is centred in height, so a tall one loses equal strips at top and
            // bottom. In a panel of 120 by 150, a picture of 400 by 200 becomes 120 by 60 and
            // starts at y 45.
            painter.setClipPath(panel);
            const QPixmap scaled = m_picture.scaledToWidth(width(), Qt::SmoothTransformation);
            painter.drawPixmap(0, (height() - scaled.height()) / 2, scaled);
            return;
        }
        // A chat-bubble outline, 48 wide.
        const QRectF box(width() / 2.0 - 24, height() / 2.0 - 20, 48, 36);
        QPainterPath outline;
        outline.addRoundedRect(box.adjusted(2, 2, -2, -8), 8, 8);
        QPainterPath tail;
        // The base of the tail runs from 12 to 22 along the lower edge of the body, clear of the
        // rounded corner that ends at 10. Uniting the two paths removes the line between them, so
        // a single outline is stroked.
        tail.moveTo(box.left() + 12, box.bottom() - 8);
        tail.lineTo(box.left() + 10, box.bottom() + 2);
        tail.lineTo(box.left() + 22, box.bottom() - 8);
        painter.setPen(QPen(ThemeManager::currentOrFallbackTheme().divider, 3, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.drawPath(outline.united(tail));
    }

private:
    QPixmap m_picture;
};

// The dialog comes in as a QPointer by value, so the coroutine has its own copy and does not keep
// the dialog alive. The answer is false in every case.
QCoro::Task<bool> tipGate(QPointer<ConfirmDialog> dialog)
{
    DesktopPayment::allow(dialog);
    co_return false;
}

} // namespace
} // namespace bubble_mall_page

BubbleMallPage::BubbleMallPage(QWidget *parent) : QWidget(parent)
{
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("BubbleMallPage"), S::current()->my_chat_bubbles());
    m_navBar = frame.navBar;
    auto *region = new DesktopScrollRegion([this](QWidget *context, QScrollBar *) {
        auto *scroll = new QScrollArea(context);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(kGap, kGap, kGap, kGap);
        m_grid = new QWidget(inner);
        m_grid->installEventFilter(this);
        m_gridLayout = new QGridLayout(m_grid);
        m_gridLayout->setContentsMargins(0, 0, 0, 0);
        m_gridLayout->setSpacing(kGap);
        innerColumn->addWidget(m_grid);
        innerColumn->addStretch(1);
        scroll->setWidget(inner);
        return scroll;
    });
    frame.column->addWidget(region, 1);
    // buildGrid() needs m_grid and m_gridLayout, which are set inside the lambda given to the
    // region, so that lambda must have run by this point.
    buildGrid();
    // The page is usable before the stored id arrives; until then the default is the marked entry.
    startDetached(_loadSelected(), "BubbleMallPage: stored bubble");
}

QString BubbleMallPage::title() const
{
    return m_navBar->title();
}

// Each name is both the label of the cell and, through previewPath(), the file name of its
// picture. Changing a text therefore also changes which picture is looked up.
QList<BubbleCatalogueEntry> BubbleMallPage::catalogue()
{
    return {
        {-1, S::current()->bubble_default()},       {1, S::current()->bubble_watermelon()},
        {2, S::current()->bubble_rainbow()},        {3, S::current()->bubble_strawberry_bunny()},
        {4, S::current()->bubble_ginger_cat()},     {5, S::current()->bubble_carrot_bunny()},
        {6, S::current()->bubble_heartbeat()},      {7, S::current()->bubble_lamb()},
        {8, S::current()->bubble_ice_cream()},      {9, S::current()->bubble_whale()},
        {10, S::current()->bubble_astronaut()},     {11, S::current()->bubble_panda()},
        {12, S::current()->bubble_lollipop_bear()}, {13, S::current()->bubble_strawberry_cake()},
        {14, S::current()->bubble_sleepy_puppy()},
    };
}

bool BubbleMallPage::isCatalogueId(int id)
{
    for (const BubbleCatalogueEntry &entry : catalogue())
        if (entry.id == id)
            return true;
    return false;
}

QString BubbleMallPage::previewPath(const BubbleCatalogueEntry &entry)
{
    return QStringLiteral("assets/images/bubble/") + entry.name + QStringLiteral(".png");
}

// A missing level is read as "0" and refused, as are "-1" and a text like "abc", for which toInt()
// reports failure; "2" is accepted.
bool BubbleMallPage::mayDress(const std::optional<QString> &userVip)
{
    bool ok = false;
    const int level = userVip.value_or(QStringLiteral("0")).toInt(&ok, 10);
    return ok && level > 0;
}

void BubbleMallPage::buildGrid()
{
    // The previews live in the bubble resources; reading a decoration loads them.
    BubbleStyleHelper::getBubbleDecoration(BubbleStyleHelper::kFirstId, true, QColor(), QColor());
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // Binding the returned list to a const reference keeps it alive for the whole function, so the
    // references to its entries stay valid in the loop.
    const QList<BubbleCatalogueEntry> &entries = catalogue();
    for (int i = 0; i < entries.size(); ++i) {
        const BubbleCatalogueEntry &entry = entries.at(i);
        auto *cell = new QWidget(m_grid);
        cell->setObjectName(QStringLiteral("bubbleCell_%1").arg(entry.id));
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *preview =
            new bubble_mall_page::PreviewPanel(BubbleStyleHelper::resourceFor(previewPath(entry)), cell);
        preview->setObjectName(QStringLiteral("bubblePreview"));
        preview->setProperty("hasPicture", preview->hasPicture());
        column->addWidget(preview, 1);
        auto *name = new QLabel(entry.name, cell);
        name->setObjectName(QStringLiteral("bubbleName"));
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignCenter);
        name->setFixedHeight(bubble_mall_page::kNameHeight);
        name->setStyleSheet(
            QStringLiteral("font-size:12px;font-weight:600;color:%1;").arg(theme.onSurface.name()));
        column->addWidget(name);
        auto *button = new QPushButton(cell);
        button->setObjectName(QStringLiteral("bubbleApply_%1").arg(entry.id));
        button->setFixedHeight(bubble_mall_page::kButtonHeight);
        button->setCursor(Qt::PointingHandCursor);
        // The id is copied for the lambda, because entry refers into a list that ends with this
        // function while the button lives on.
        const int id = entry.id;
        connect(button, &QPushButton::clicked, this,
                [this, id] { startDetached(_applyBubble(id), "BubbleMallPage: apply"); });
        column->addWidget(button);
        // Fills row by row: with 3 columns, index 4 lands in row 1, column 1, and the 15 entries
        // make 5 rows.
        m_gridLayout->addWidget(cell, i / kColumns, i % kColumns);
        m_cells << cell;
        m_buttons << button;
    }
    refreshButtons();
}

// Pairs buttons and entries by index, so m_buttons must keep the order of catalogue(). Text,
// property and style are set again for each button, which also clears the mark from the one chosen
// before.
void BubbleMallPage::refreshButtons()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const QList<BubbleCatalogueEntry> &entries = catalogue();
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool chosen = entries.at(i).id == m_selected;
        QPushButton *button = m_buttons.at(i);
        button->setText(chosen ? S::current()->bubble_in_use() : S::current()->bubble_use_now());
        button->setProperty("dressed", chosen);
        button->setStyleSheet(
            chosen ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;"
                                    "font-size:12px;}")
                         .arg(QLatin1String(bubble_mall_page::kHighlight))
                   : QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                                    "border-radius:14px;font-size:12px;}")
                         .arg(QLatin1String(bubble_mall_page::kHighlight), theme.divider.name()));
    }
}

void BubbleMallPage::layoutCells()
{
    const int width = m_grid->width();
    if (width <= 0)
        return;
    // The gaps between columns are taken off before dividing: a grid 450 wide gives (450 - 2 * 15)
    // / 3 = 140 per cell, and 140 / 0.6 cuts down to a height of 233. The lower bound of 1 keeps a
    // very narrow grid from asking for a zero or negative size.
    const int cellWidth = std::max(1, (width - (kColumns - 1) * kGap) / kColumns);
    const int cellHeight = int(cellWidth / bubble_mall_page::kCellAspect);
    for (QWidget *cell : std::as_const(m_cells))
        cell->setFixedSize(cellWidth, cellHeight);
}

// Cells have fixed sizes and don't follow the grid by themselves, so each resize of the grid
// recomputes them. The event is passed on, not swallowed, so the grid still handles it.
bool BubbleMallPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::Resize)
        layoutCells();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> BubbleMallPage::_loadSelected()
{
    QPointer<BubbleMallPage> self(this);
    const int stored = co_await SpUtil::getAirBubbles();
    // The page may have been closed during the wait, so self is tested before any member is used.
    if (!self || !isCatalogueId(stored))
        co_return;
    m_selected = stored;
    refreshButtons();
}

QCoro::Task<void> BubbleMallPage::_applyBubble(int id)
{
    QPointer<BubbleMallPage> self(this);
    // Only ids from 0 up ask for membership; the default is -1 and skips the check. The level is
    // read at the click, so a change of membership counts without reopening the page.
    if (id >= 0 && !mayDress(UserInfoVm::instance().currentUser().userVip)) {
        showVipTip();
        co_return;
    }
    co_await SpUtil::saveAirBubbles(id);
    if (!self)
        co_return;
    // The mark moves only after the save has finished, and BubbleNotifier loads after that, so it
    // never runs ahead of the stored value.
    m_selected = id;
    refreshButtons();
    co_await BubbleNotifier::instance().load();
}

void BubbleMallPage::showVipTip()
{
    // One tip at a time: m_tip is a QPointer and turns null when the dialog is destroyed, which
    // lets a later click open a new one.
    if (m_tip)
        return;
    // "立即开通" meets the payment gate, which refuses here; the tip stays open for "取消".
    auto holder = std::make_shared<QPointer<ConfirmDialog>>();
    // The dialog wants its confirm callback at construction, but the callback needs the dialog.
    // The shared holder solves this: it is captured empty, filled right after, and read only when
    // the callback runs.
    auto *dialog = new ConfirmDialog(S::current()->bubble_vip_only(),
                                     [holder] { return bubble_mall_page::tipGate(*holder); });
    *holder = dialog;
    dialog->setObjectName(QStringLiteral("bubbleVipTip"));
    dialog->setTitle(S::current()->dynamics_dialog_prompt());
    dialog->confirmButton()->setText(S::current()->z_vip_tip_5());
    m_tip = dialog;
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    startDetached(Navigator::showDialog(this, dialog, options), "BubbleMallPage: VIP tip");
}

void BubbleMallPage::_openVipBehindGate()
{
    // The tip is dismissed before the new page is pushed; with no tip open that step is skipped.
    if (m_tip)
        m_tip->dismiss();
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushPage(new VipView);
}

ConfirmDialog *BubbleMallPage::tipDialog() const
{
    return m_tip;
}
