/*
 * Builds and runs the dialog shown for a red packet. The constructor reads id and status from the
 * packet model and lays out one of two forms: an open button for status 0, or a link to the
 * details for any other status. Opening goes through the payment gate to grab, which claims the
 * packet and on success calls showDetail. The details link calls showDetail directly. Both ways
 * end with the detail page pushed and this dialog's route removed.
 */
#include "app/views/chat/red/dialog_grab_red.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/api/api_red.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_payment.h"
#include "app/http/base_response.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/red/controller/red_detail_controller.h"
#include "l10n/s.h"

namespace {

const QColor kGrabGold = QColor::fromRgba(0xFFFFE2B1);

// Builds the gold text labels. Plain text is forced because names and titles come from other
// users, and Qt's automatic detection could otherwise render them as markup.
QLabel *grabLabel(const QString &name, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kGrabGold);
    label->setPalette(pal);
    return label;
}

} // namespace

DialogGrabRed::DialogGrabRed(RedPacketArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("DialogGrabRed"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kPanelWidth, kPanelHeight);
    const S *s = S::current();
    // Without a model the id stays empty and the status 0, which gives the open form with an empty
    // title.
    if (m_arguments.model) {
        m_id = m_arguments.model->id.value_or(QString());
        m_status = m_arguments.model->statusInt();
    }

    // A desktop dialog closes from its own corner too, not only from the barrier or Escape.
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("grab.close"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setGeometry(8, 8, 28, 28);
    close->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:16px;color:%1;}")
            .arg(kGrabGold.name()));
    // Does nothing when the dialog is not under a navigator.
    connect(close, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this);
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 40, 24, 36);
    column->setSpacing(12);
    auto *senderRow = new QHBoxLayout;
    senderRow->setSpacing(8);
    senderRow->addStretch(1);
    senderRow->addWidget(new HttpHeaderNetWorkImage(m_arguments.avatar, 22, 22, {}, this));
    m_sender = grabLabel(QStringLiteral("grab.sender"), 15, this);
    // Undoes the wrapping set by grabLabel, so the sender stays on one line beside the avatar.
    m_sender->setWordWrap(false);
    m_sender->setText(s->z_send_red_tip_16(m_arguments.name));
    senderRow->addWidget(m_sender);
    senderRow->addStretch(1);
    column->addLayout(senderRow);
    column->addSpacing(24);

    QString middle;
    // Status 1 has its own text, and any other non-zero status gets the expired one.
    if (m_status == 0)
        middle = m_arguments.model ? m_arguments.model->title.value_or(QString()) : QString();
    else
        middle = m_status == 1 ? s->z_red_detail_tip_7() : s->z_red_detail_tip_9();
    m_middle = grabLabel(QStringLiteral("grab.title"), 22, this);
    m_middle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_middle->setText(middle);
    // The stretch gives this label the spare height, which keeps the button below it near the
    // bottom of the fixed-size panel.
    column->addWidget(m_middle, 1);

    // Exactly one of m_open and m_detail is created; the other stays null, as its accessor
    // promises.
    if (m_status == 0) {
        m_open = new QPushButton(this);
        m_open->setObjectName(QStringLiteral("grab.open"));
        m_open->setFixedSize(kOpenSide, kOpenSide);
        m_open->setIcon(QIcon(QString::fromLatin1(kOpenButton)));
        m_open->setIconSize(QSize(kOpenSide, kOpenSide));
        m_open->setFlat(true);
        m_open->setCursor(Qt::PointingHandCursor);
        m_open->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
        connect(m_open, &QPushButton::clicked, this, &DialogGrabRed::onOpen);
        column->addWidget(m_open, 0, Qt::AlignHCenter);
        column->addSpacing(60);
    } else {
        m_detail = new QPushButton(s->z_red_detail_tip_8() + QStringLiteral(" ›"), this);
        m_detail->setObjectName(QStringLiteral("grab.detail"));
        m_detail->setFlat(true);
        m_detail->setCursor(Qt::PointingHandCursor);
        m_detail->setStyleSheet(
            QStringLiteral("QPushButton{border:none;background:transparent;font-size:14px;"
                           "color:%1;}")
                .arg(kGrabGold.name()));
        connect(m_detail, &QPushButton::clicked, this, &DialogGrabRed::showDetail);
        column->addWidget(m_detail, 0, Qt::AlignHCenter);
    }
}

void DialogGrabRed::onOpen()
{
    if (!DesktopPayment::allow(this))
        return;
    startDetached(grab(), "DialogGrabRed: grab");
}

QCoro::Task<void> DialogGrabRed::grab()
{
    // The dialog can be closed while the claim is under way, and showDetail uses its members, so
    // it runs only if the dialog still exists.
    QPointer<DialogGrabRed> self(this);
    const QString id = m_id;
    const QString uid = RedDetailController::_uid();
    auto grabbing = ApiRed::instance().redEnvelopeGrab(id, uid);
    const BaseResponse reply = co_await std::move(grabbing);
    // A failed claim leaves the dialog as it is, with the open button still there.
    if (self && reply.isSuccess())
        showDetail();
}

void DialogGrabRed::showDetail()
{
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    // The id is passed without the model, so the detail page starts from the id alone and not from
    // the packet data held here.
    navigator->pushPage(new RedPacketDetailView(
        RedPacketArguments{m_arguments.avatar, m_arguments.name, m_id, std::nullopt}));
    // Comes last: the arguments above are read from this dialog, and nothing touches it once its
    // route is gone.
    navigator->removeRoute(this);
}

void DialogGrabRed::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Loaded at the first paint and then shared by every instance of the dialog, so later paints
    // do not decode the image again.
    static const QImage background(QString::fromLatin1(kBackground));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    // Clips the square image to corners of radius 12; outside them nothing is drawn, and the
    // translucent background set in the constructor lets what lies behind show through.
    painter.setClipPath(shape);
    // If the image cannot be loaded, a solid red panel takes its place, so the gold text stays
    // readable.
    if (background.isNull())
        painter.fillPath(shape, QColor::fromRgba(0xFFE8453C));
    else
        painter.drawImage(rect(), background);
}
