/*
 * Builds the detail page of one red packet and keeps it in step with its controller. The
 * constructor lays out the widgets, connects the controller's changed signal to refresh, fills the
 * page once from what is already known, and then starts the query if there is an id. Each later
 * change runs refresh again, which rewrites the labels, the avatar and the claim rows from the
 * controller's state. paintEvent draws the red band behind the widgets, and its size is tied to
 * the spacing chosen in the layout.
 */
#include "app/views/chat/red/red_packet_detail_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/red/controller/red_detail_controller.h"
#include "app/views/chat/red/view/red_grab_rows.h"
#include "app/views/chat/red/view/red_packet_record_view.h"
#include "app/views/chat/red/view/red_page_kit.h"
#include "l10n/s.h"

namespace {

// Depth in pixels of the red band below the navigation bar, shared by the layout and paintEvent so
// that the avatar stays on the band's edge.
constexpr int kRedDetailBand = 56;

QLabel *redDetailLabel(const QString &name, int pixelSize, const QColor &colour, QWidget *parent)
{
    QLabel *label = red_page_kit::label(name, pixelSize, colour, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

RedPacketDetailView::RedPacketDetailView(RedPacketArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("RedPacketDetailView"));
    // The theme is read once, at construction; refresh does not set these colours again.
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const S *s = S::current();
    setAutoFillBackground(true);
    QPalette pagePalette = palette();
    pagePalette.setColor(QPalette::Window, theme.card);
    setPalette(pagePalette);
    m_controller = new RedDetailController(m_arguments, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_navBar = new FNavBar(QString(), this);
    m_records = new QPushButton(s->z_red_detail_tip_1(), m_navBar);
    m_records->setObjectName(QStringLiteral("redDetailRecords"));
    m_records->setFlat(true);
    m_records->setCursor(Qt::PointingHandCursor);
    m_records->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:15px;color:%1;}")
            .arg(theme.appBarForeground.name()));
    m_navBar->setActions({m_records});
    // The navigator is looked up at the click because the page is constructed before it is pushed
    // onto one.
    connect(m_records, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushPage(new RedPacketRecordView);
    });
    column->addWidget(m_navBar);
    // The spacer is 56 - 40 / 2 = 36 pixels, which makes the avatar straddle the band's lower
    // edge. Changing the avatar size or the band depth moves both together.
    column->addSpacing(kRedDetailBand - kAvatarSide / 2);

    // The slot has a fixed size, so replacing the image inside it does not shift the rows below.
    m_avatarSlot = new QWidget(this);
    m_avatarSlot->setFixedSize(kAvatarSide, kAvatarSide);
    new QHBoxLayout(m_avatarSlot);
    m_avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_avatarSlot, 0, Qt::AlignHCenter);
    m_name = redDetailLabel(QStringLiteral("redDetailName"), 17, theme.onSurface, this);
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    m_name->setFont(nameFont);
    column->addWidget(m_name);
    m_greeting = redDetailLabel(QStringLiteral("redDetailGreeting"), 14, red_page_kit::kGrey, this);
    column->addWidget(m_greeting);
    m_price = redDetailLabel(QStringLiteral("redDetailPrice"), 36, red_page_kit::kGold, this);
    m_price->setFixedHeight(kPriceHeight);
    QFont priceFont = m_price->font();
    priceFont.setBold(true);
    m_price->setFont(priceFont);
    column->addWidget(m_price);
    m_redText = redDetailLabel(QStringLiteral("redDetailCount"), 13, red_page_kit::kGrey, this);
    // Overrides the centring that redDetailLabel applies.
    m_redText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_redText->setContentsMargins(16, 4, 16, 4);
    column->addWidget(m_redText);

    m_claims = new QListView(this);
    m_model = new RedGrabRowsModel(this);
    m_delegate = new RedGrabRowDelegate(this);
    red_page_kit::setUpRowList(m_claims, QStringLiteral("redDetailClaims"), theme, m_model, m_delegate,
                               m_delegate->avatars());
    column->addWidget(m_claims, 1);

    // Connected before the query starts, so a change it reports reaches refresh. The direct call
    // shows the sender's details from the arguments while the reply is pending.
    connect(m_controller, &RedDetailController::changed, this, &RedPacketDetailView::refresh);
    refresh();
    if (m_controller->id())
        startDetached(m_controller->getRedDetail(), "RedPacketDetailView: detail");
}

void RedPacketDetailView::setAvatar(const QString &key)
{
    // refresh runs on every change, so an unchanged key keeps the existing image instead of
    // building it again. The m_avatar test lets the first call through even when the key is empty,
    // as m_avatarKey also starts empty.
    if (m_avatar && key == m_avatarKey)
        return;
    // Deleting the widget also takes it out of the slot's layout, so the slot holds one image at a
    // time.
    delete m_avatar;
    m_avatarKey = key;
    m_avatar = new HttpHeaderNetWorkImage(key, kAvatarSide, kAvatarSide, {}, m_avatarSlot);
    m_avatarSlot->layout()->addWidget(m_avatar);
}

void RedPacketDetailView::refresh()
{
    const std::optional<RedPacketDetailModel> &detail = m_controller->detail();
    const QString sender = detail ? detail->senderId.value_or(QString()) : QString();
    setAvatar(sender.isEmpty() ? m_controller->avatar() : sender);
    // The detail's content is preferred for the name line; the controller's name stands in while
    // there is no detail or its content is empty.
    QString name = detail ? detail->content.value_or(QString()) : QString();
    if (name.isEmpty())
        name = m_controller->name();
    if (name.isEmpty())
        name = S::current()->z_send_red_tip_16(m_controller->name());
    m_name->setText(name);
    QString greeting;
    // A title that is present wins even when empty; the remark is used only when the title is
    // absent.
    if (detail)
        greeting = detail->title ? *detail->title : detail->remark.value_or(QString());
    m_greeting->setText(greeting);
    m_price->setText(m_controller->priceText());
    // Hidden until a detail arrives. A hidden label takes no room in the layout, so the rows below
    // move down when it appears.
    m_price->setVisible(detail.has_value());
    m_redText->setText(m_controller->getRedText());
    m_model->setRows(m_controller->records());
}

void RedPacketDetailView::paintEvent(QPaintEvent *)
{
    // The red top of the packet, its lower edge bowed, the sender's avatar on its rim.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // QRect::bottom() is top + height - 1, hence the + 1: a bar 44 pixels high at 0 has bottom 43,
    // and the band starts at 44.
    const int top = m_navBar->geometry().bottom() + 1;
    QPainterPath band;
    band.moveTo(0, top);
    band.lineTo(width(), top);
    band.lineTo(width(), top + kRedDetailBand - 16);
    // The sides end at 56 - 16 = 40 and the control point lies at 72, so the middle of the curve
    // reaches 40 / 4 + 72 / 2 + 40 / 4 = 56, exactly kRedDetailBand.
    band.quadTo(width() / 2.0, top + kRedDetailBand + 16, 0, top + kRedDetailBand - 16);
    band.closeSubpath();
    painter.fillPath(band, red_page_kit::kRed);
}
