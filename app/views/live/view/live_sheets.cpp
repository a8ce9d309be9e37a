/*
 * Builds the bottom sheets of a live room on a shared base that paints the rounded panel and
 * removes itself from its navigator. The shop sheet is a single centred notice. The settings sheet
 * is a card of clickable rows working on the room's controller, which it holds weakly because
 * either may go first. The controller owns the gift effect state: the sheet asks it for a change
 * and then redraws its switch from what the controller reports.
 */
#include "app/views/live/view/live_sheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/uzone/entity/report_model.h"
#include "l10n/s.h"

namespace live {

namespace live_sheets {
namespace {

// Builds one row as a flat button with an icon and a text label laid out inside it. The label
// takes all spare width, so a widget added to the row's layout later ends up at the right edge.
// Its object name is the row's plus "Label".
QPushButton *settingsRow(const QString &glyph, const QString &label, const QString &objectName,
                         QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(objectName);
    row->setFixedHeight(50);
    row->setCursor(Qt::PointingHandCursor);
    row->setFlat(true);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 0, 14, 0);
    line->setSpacing(10);
    auto *icon = new QLabel(glyph, row);
    icon->setFixedWidth(18);
    // Both labels let the mouse through, so a press on the icon or the text reaches the button
    // beneath and counts as a click on the row.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *text = new QLabel(label, row);
    text->setObjectName(objectName + QStringLiteral("Label"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = text->font();
    font.setPixelSize(14);
    text->setFont(font);
    line->addWidget(icon);
    line->addWidget(text, 1);
    return row;
}

QFrame *thinDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:rgba(128,128,128,40);"));
    return line;
}

} // namespace
} // namespace live_sheets

using namespace live_sheets;

LiveBottomSheet::LiveBottomSheet(int height, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
}

void LiveBottomSheet::closeSheet()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

// Fills one closed outline, going up the left side, across the top and down the right. Each upper
// corner is a quadratic curve with the box corner as control point: on the left it runs from (0,
// 12) to (12, 0), pulled towards (0, 0).
void LiveBottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal r = 12;
    QPainterPath path;
    // The outline ends one unit below the widget, at 201 for a height of 200, so that antialiasing
    // leaves no soft edge along the bottom.
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
    path.lineTo(box.right() - r, box.top());
    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
    path.lineTo(box.right(), box.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, palette().color(QPalette::Base));
}

DialogShopWebView::DialogShopWebView(QString link, QString liveRoomCode, QString liveRoomNo, QWidget *parent)
    : LiveBottomSheet(kHeight, parent), m_link(std::move(link))
{
    Q_UNUSED(liveRoomCode)
    Q_UNUSED(liveRoomNo)
    setObjectName(QStringLiteral("liveShopSheet"));
    auto *column = new QVBoxLayout(this);
    m_notice = new QLabel(S::current()->live_pay_in_app(), this);
    m_notice->setObjectName(QStringLiteral("liveShopNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    QFont font = m_notice->font();
    font.setPixelSize(15);
    m_notice->setFont(font);
    column->addWidget(m_notice, 1);
}

DialogLiveSetView::DialogLiveSetView(LiveController *controller, QWidget *parent)
    : LiveBottomSheet(kHeight, parent), m_controller(controller)
{
    setObjectName(QStringLiteral("liveSettingsSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 16, 14, 16);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("liveSettingsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the tint and the rounding to the card; a bare rule would be inherited
    // by the rows and labels inside it.
    card->setStyleSheet(
        QStringLiteral("#liveSettingsCard{background:rgba(128,128,128,28);border-radius:10px;}"));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_uninterested = settingsRow(QStringLiteral("⊘"), S::current()->live_set_6(),
                                 QStringLiteral("liveUninterested"), card);
    m_report = settingsRow(QStringLiteral("⚠"), S::current()->contact_report(), QStringLiteral("liveReport"), card);
    QPushButton *effects = settingsRow(QStringLiteral("✦"), S::current()->live_set_9(),
                                       QStringLiteral("liveGiftEffects"), card);
    m_switch = new ChatSettingSwitch(QColor(0x00, 0x63, 0xFF), effects);
    m_switch->setObjectName(QStringLiteral("liveGiftEffectSwitch"));
    // The switch joins the row's own layout after the stretched label, which puts it at the right
    // end.
    effects->layout()->addWidget(m_switch);
    rows->addWidget(m_uninterested);
    rows->addWidget(thinDivider(card));
    rows->addWidget(m_report);
    rows->addWidget(thinDivider(card));
    rows->addWidget(effects);
    outer->addWidget(card);
    outer->addStretch(1);

    connect(m_uninterested, &QPushButton::clicked, this, &DialogLiveSetView::tapUninterested);
    connect(m_report, &QPushButton::clicked, this, &DialogLiveSetView::tapReport);
    // The switch passes on the value it reports, while a click on the rest of the row asks for the
    // opposite of what the switch shows. Both go through setGiftEffectBlocked, so neither path
    // sets the state by itself.
    connect(m_switch, &ChatSettingSwitch::clicked, this, [this](bool on) { setGiftEffectBlocked(on); });
    connect(effects, &QPushButton::clicked, this, [this] { setGiftEffectBlocked(!m_switch->isChecked()); });
    // Later changes arrive through the signal, but the state at opening does not, hence the direct
    // call of follow below.
    if (controller)
        connect(controller, &LiveController::changed, this, &DialogLiveSetView::follow);
    follow();
}

void DialogLiveSetView::follow()
{
    // Without a controller the switch reads as off.
    m_switch->setChecked(m_controller && m_controller->giftEffectBlocked());
}

void DialogLiveSetView::tapUninterested()
{
    if (m_controller)
        m_controller->showToast(S::current()->live_fewer_like_this());
    closeSheet();
}

// Everything the report needs is copied into locals before the sheet closes, and no member is
// touched afterwards, since closing may end this object's life. The page is anchored to the
// controller's context, or to the sheet's parent if there is none.
void DialogLiveSetView::tapReport()
{
    const QPointer<LiveController> c = m_controller;
    QWidget *context = c ? c->context() : nullptr;
    if (!context)
        context = parentWidget();
    const QPointer<QWidget> where(context);
    closeSheet();
    // Closing can take the controller or the anchor widget with it, so both are tested again
    // before use.
    if (!c || !where)
        return;
    const std::optional<LiveHomeListDetailEntity> &info = c->liveInfo();
    // A room whose record has not arrived is still reported, with empty ids; a record without a
    // room number gives an empty number.
    ReportSelectView::openWorkReport(where, info ? info->liveUserId : QString(), ReportWorkType::jbzb,
                                     info ? info->liveRoomNo.value_or(QString()) : QString());
}

void DialogLiveSetView::setGiftEffectBlocked(bool blocked)
{
    if (!m_controller)
        return;
    const QPointer<DialogLiveSetView> self(this);
    // The callback may run after the sheet or the room is gone, so it holds both weakly and tests
    // each separately. The controller is updated first because follow reads the value back from
    // it; with the sheet closed, the setting is still stored.
    m_controller->openOrCloseGiftEffect(blocked, [c = m_controller, self](bool value) {
        if (c)
            c->setGiftEffectBlocked(value);
        if (self)
            self->follow();
    });
}

} // namespace live
