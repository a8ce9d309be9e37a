/*
 * Shows the user's circles in a panel and reports the chosen one through callbacks. The
 * constructor builds the fixed parts and starts loadData, whose reply fills m_circles and has
 * rebuild make one button per circle; a click goes to choose, which branches on the circle's
 * status. The same status picks the text in bandText, so the two must agree on which value means
 * approved. Choosing, going home and creating leave through close, which defers the removal, so
 * code after that call still runs on a live panel.
 */
#include "app/views/uzone/widget/change_circle_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/network_img_layer.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/vm/topic_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/sp_util.h"
#include "app/views/uzone/create_circle_view.h"
#include "app/views/uzone/select_circle_sort_view.h"
#include "l10n/s.h"

namespace {

// Outer side of the picture frame; the 1 px border leaves 94 for the picture itself.
constexpr int kChangeCirclePicture = 96;
constexpr int kChangeCircleRadius = 16;

QPushButton *changeCircleBottomEntry(const QString &text, const QString &mark, const QString &name,
                                     QWidget *parent)
{
    auto *button = new QPushButton(text + QStringLiteral("  ") + mark, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(44);
    QFont font = button->font();
    font.setPixelSize(15);
    button->setFont(font);
    return button;
}

} // namespace

ChangeCircleDialog::ChangeCircleDialog(OnChoose onChoose, OnHome onHome, QWidget *parent)
    : QWidget(parent), m_onChoose(std::move(onChoose)), m_onHome(std::move(onHome))
{
    setObjectName(QStringLiteral("ChangeCircleDialog"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 24, 12, 16);
    column->setSpacing(8);
    auto *heading = new QLabel(S::current()->circle_change_tip_1(), this);
    heading->setObjectName(QStringLiteral("changeCircleHeading"));
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPixelSize(17);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget(scroll);
    holder->setAutoFillBackground(false);
    m_list = new QVBoxLayout(holder);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->setSpacing(14);
    // This stretch must stay the last item: it pushes the entries to the top, and rebuild inserts
    // in front of it.
    m_list->addStretch(1);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    // The panel paints its own card colour; the list and the texts follow the theme over it.
    holder->setObjectName(QStringLiteral("changeCircleList"));
    setStyleSheet(QStringLiteral("QScrollArea, #changeCircleList { background: transparent; } "
                                 "QLabel, QPushButton { color: %1; }")
                      .arg(ThemeManager::currentTextColor().name()));
    column->addWidget(scroll, 1);

    m_square = changeCircleBottomEntry(S::current()->dynamics_circle_square(), QStringLiteral("›"),
                                       QStringLiteral("changeCircleSquare"), this);
    m_home = changeCircleBottomEntry(S::current()->circle_change_tip_2(), QStringLiteral("›"),
                                     QStringLiteral("changeCircleHome"), this);
    m_create = changeCircleBottomEntry(S::current()->circle_change_tip_6(), QStringLiteral("+"),
                                       QStringLiteral("changeCircleCreate"), this);
    for (QPushButton *entry : {m_square, m_home, m_create})
        column->addWidget(entry);

    connect(m_square, &QPushButton::clicked, this, [this] {
        // The panel stays open beneath the square.
        startDetached(RouterManager::navigateTo(this, new SelectCircleSortView(false)),
                      "change circle square");
    });
    connect(m_home, &QPushButton::clicked, this, [this] {
        startDetached(SpUtil::saveSwitchCircle(QString()), "change circle home");
        // A local copy keeps the function alive even if calling it destroys the panel.
        OnHome onHome = m_onHome;
        close();
        if (onHome)
            onHome();
    });
    connect(m_create, &QPushButton::clicked, this, [this] {
        // The QPointer turns null when the navigator is destroyed, and then the form is not
        // opened.
        QPointer<Navigator> nav = Navigator::maybeOf(this);
        close();
        if (nav)
            create_circle::open(nav, std::nullopt);
    });
    // Comes last because the reply ends in rebuild, which needs m_list in place.
    startDetached(loadData(), "change circle list");
}

void ChangeCircleDialog::open(QWidget *context, OnChoose onChoose, OnHome onHome)
{
    Navigator::DialogOptions options;
    options.leftEdge = true;
    startDetached(Navigator::showDialog(
                      context, new ChangeCircleDialog(std::move(onChoose), std::move(onHome)), options),
                  "change circle panel");
}

// Only 1 gives no band; 2 has its own text and any other value shares the last one.
QString ChangeCircleDialog::bandText(const TopicEntity &circle)
{
    if (circle.status == 1)
        return QString();
    return circle.status == 2 ? S::current()->circle_change_tip_12() : S::current()->circle_change_tip_13();
}

QCoro::Task<void> ChangeCircleDialog::loadData()
{
    QPointer<ChangeCircleDialog> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().getCircleSortListMyFollow();
    if (!self)
        co_return;
    // Set for a failed reply too: it means the request has ended, not that circles came. On
    // failure m_circles keeps its value and rebuild still runs.
    m_loaded = true;
    if (const std::optional<QList<TopicEntity>> circles = TopicVm::topicsOf(response))
        m_circles = *circles;
    rebuild();
}

void ChangeCircleDialog::rebuild()
{
    // Deleting a button also deletes its frame, picture and labels, and Qt takes it out of m_list,
    // leaving just the stretch.
    for (QPushButton *entry : std::as_const(m_entries))
        delete entry;
    m_entries.clear();
    for (const TopicEntity &circle : std::as_const(m_circles)) {
        auto *entry = new QPushButton(m_list->parentWidget());
        entry->setFlat(true);
        entry->setCursor(Qt::PointingHandCursor);
        // 126 in all: 96 for the frame, 4 of spacing and 26 left for the name.
        entry->setFixedHeight(kChangeCirclePicture + 30);
        auto *column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *frame = new QWidget(entry);
        frame->setObjectName(QStringLiteral("changeCircleFrame"));
        frame->setFixedSize(kChangeCirclePicture, kChangeCirclePicture);
        frame->setStyleSheet(QStringLiteral("#changeCircleFrame { border: 1px solid #D4AF37; }"));
        // Mouse events pass through the frame and everything in it straight to the button, which
        // needs them for its click.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *picture = new NetworkImgLayer(OssImageUtil::convertUrl(circle.imgText()),
                                            kChangeCirclePicture - 2, kChangeCirclePicture - 2, frame);
        picture->move(1, 1);
        const QString band = bandText(circle);
        if (!band.isEmpty()) {
            auto *label = new QLabel(band, frame);
            label->setObjectName(QStringLiteral("changeCircleBand"));
            label->setAlignment(Qt::AlignCenter);
            // A sheet set on the label itself outranks the panel's, so the band text stays white
            // instead of taking the theme colour.
            label->setStyleSheet(
                QStringLiteral("background: rgba(0,0,0,150); color: white; font-size: 12px;"));
            // Covers y 73 to 94 of the 96 high frame, flush with the picture's bottom and clear of
            // the border at 95.
            label->setGeometry(1, kChangeCirclePicture - 23, kChangeCirclePicture - 2, 22);
        }
        column->addWidget(frame, 0, Qt::AlignHCenter);
        auto *name = new QLabel(circle.name.value_or(QString()), entry);
        name->setObjectName(QStringLiteral("changeCircleName"));
        name->setAlignment(Qt::AlignCenter);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(name);
        // With two entries the layout counts 3 items, so the next goes in at 2, before the
        // stretch; this keeps the list's order.
        m_list->insertWidget(m_list->count() - 1, entry);
        m_entries << entry;
        // The circle is captured by copy, so the click does not depend on m_circles staying
        // unchanged.
        connect(entry, &QPushButton::clicked, this, [this, circle] { choose(circle); });
    }
}

void ChangeCircleDialog::choose(const TopicEntity &circle)
{
    // Only an approved circle is stored and reported; the panel is still alive when onChoose
    // starts because close just queues the removal.
    if (circle.status == 1) {
        // Stored without waiting: the choice shows at once.
        startDetached(SpUtil::saveSwitchCircle(json_util::dump(circle.toJson())), "change circle choose");
        OnChoose onChoose = m_onChoose;
        close();
        if (onChoose)
            onChoose(circle);
        return;
    }
    // Any other status passes the circle on to the application form, where the create entry passes
    // nullopt.
    QPointer<Navigator> nav = Navigator::maybeOf(this);
    close();
    if (nav)
        create_circle::open(nav, circle);
}

void ChangeCircleDialog::close()
{
    // On the next turn: the tap that closes the panel is still running in one of its buttons.
    QPointer<Navigator> nav = Navigator::maybeOf(this);
    QPointer<ChangeCircleDialog> self(this);
    // Qt drops the queued call if the panel is destroyed first, and the guards inside cover a
    // navigator that has gone in the meantime.
    QMetaObject::invokeMethod(
        this,
        [nav, self] {
            if (nav && self)
                nav->removeRoute(self);
        },
        Qt::QueuedConnection);
}

void ChangeCircleDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded on the right only: the left edge meets the window's.
    QPainterPath path;
    const QRectF r = rect();
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - kChangeCircleRadius, r.top());
    // The corner is the control point and the second point the curve's end. On the 220 wide panel
    // the top edge stops at x 204 and the curve meets the right edge at y 16.
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + kChangeCircleRadius));
    path.lineTo(r.right(), r.bottom() - kChangeCircleRadius);
    path.quadTo(r.bottomRight(), QPointF(r.right() - kChangeCircleRadius, r.bottom()));
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    painter.fillPath(path, ThemeManager::currentCardColor());
}
