/*
 * Shows the report reasons as tappable rows and passes the chosen one on. A tap moves the check
 * mark inside m_reasons and queues rebuildReasons(), which recreates the rows from that list. The
 * next button then takes one of two ways: a work report is sent from here, while the other kinds
 * open ReportDetailView with the reasons and their check marks.
 */
#include "app/views/chat/report_select_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "app/dynamics/api_dynamics.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/font_scale.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/chat/report_detail_view.h"
#include "l10n/s.h"

namespace {

const QColor kReportGrey(0x99, 0x99, 0x99);
constexpr int kMarkSize = 20;

bool reportDark()
{
    const ThemeManager *theme = ThemeManager::instance();
    return theme && theme->isDark();
}

// The selection mark at the right of a reason: a filled accent disc with a tick, or a grey ring.
QPixmap reportMark(bool selected, qreal ratio)
{
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 2 it has 40 by
    // 40 pixels, while the coordinates below still run from 0 to 20.
    QPixmap pixmap(QSize(kMarkSize, kMarkSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the ring's pen: its 1.5 width is centred on the edge, so the ring
    // spans 0.75 to 19.25 and is not clipped.
    const QRectF disc(1.5, 1.5, kMarkSize - 3, kMarkSize - 3);
    if (!selected) {
        painter.setPen(QPen(kReportGrey, 1.5));
        painter.drawEllipse(disc);
        return pixmap;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme_constants::accentColor);
    painter.drawEllipse(disc);
    QPainterPath tick;
    tick.moveTo(5.5, 10.5);
    tick.lineTo(8.8, 13.6);
    tick.lineTo(14.6, 7.0);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return pixmap;
}

} // namespace

ReportSelectView::ReportSelectView(std::int64_t reportType, std::optional<QString> targetId,
                                   std::optional<QString> evidenceIds, std::optional<QString> targetName,
                                   std::optional<ReportModel> reportModel, QWidget *parent)
    : SettingsScrollPage(S::current()->contact_report(), QMargins(0, 0, 0, 24), parent),
      m_reportType(reportType), m_targetId(std::move(targetId)), m_evidenceIds(std::move(evidenceIds)),
      m_targetName(std::move(targetName)), m_reportModel(std::move(reportModel)),
      m_reasons(report_reasons::build())
{
    setObjectName(QStringLiteral("ReportSelectView"));
    // The rows have a container of their own, so rebuilding them leaves the button below in place.
    m_list = new QWidget(content());
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    column()->addWidget(m_list);

    auto *buttonBox = new QWidget(content());
    auto *buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->setContentsMargins(15, 24, 15, 0);
    m_next = new PillButton(S::current()->reset_psw_next(), buttonBox);
    m_next->setColor(theme_constants::accentColor);
    buttonLayout->addWidget(m_next);
    column()->addWidget(buttonBox);
    column()->addStretch(1);
    connect(m_next, &QAbstractButton::clicked, this, [this] { startDetached(next(), "report next"); });

    // Needs m_list and m_listLayout, so it runs once both exist.
    rebuildReasons();
}

void ReportSelectView::openWorkReport(QWidget *context, const QString &toUserId, ReportWorkType workType,
                                      const QString &workId)
{
    auto *page = new ReportSelectView(kWork, std::nullopt, std::nullopt, std::nullopt,
                                      ReportModel::createWithCurrentUser(toUserId, workType, workId));
    // The caller does not wait for the page, and the result of the navigation is not used.
    startDetached(RouterManager::navigateTo(context, page), "report a work");
}

// Gives null outside the list. The row lives only until the next rebuildReasons(), so a pointer to
// it should not be kept across a selection.
QWidget *ReportSelectView::reasonRow(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

void ReportSelectView::rebuildReasons()
{
    // One repaint for the whole change: the rows are rebuilt with updates held.
    m_list->setUpdatesEnabled(false);
    // Deleted at once rather than later, so the old rows have left the layout before new ones are
    // appended.
    for (QWidget *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    // The explanation's box is not in m_rows and has to go separately; deleting it takes the label
    // along. The pointer is reset because the new pass may not create an explanation.
    if (m_explanation) {
        delete m_explanation->parentWidget();
        m_explanation = nullptr;
    }
    const bool dark = reportDark();
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < m_reasons.size(); ++i) {
        const ReportEntity &reason = m_reasons.at(i);
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("reportReason%1").arg(i));
        row->setCursor(Qt::PointingHandCursor);
        // The labels inside do not handle the mouse, so a tap on them reaches the row and this
        // filter too.
        row->installEventFilter(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(15, 14, 15, 14);
        auto *title = new QLabel(report_reasons::shown(reason.title), row);
        title->setTextFormat(Qt::PlainText);
        font_scale::tag(title, 15);
        layout->addWidget(title, 1);
        auto *mark = new QLabel(row);
        mark->setObjectName(reason.check ? QStringLiteral("selected") : QStringLiteral("notSelected"));
        mark->setPixmap(reportMark(reason.check, ratio));
        layout->addWidget(mark);
        m_listLayout->addWidget(row);
        // One row is appended per reason, explanation boxes excluded, so a row's position in
        // m_rows is its reason's index. eventFilter() depends on that.
        m_rows.append(row);
        // The box is added straight after its row, so the text opens directly under the checked
        // reason. With reason 2 checked it sits between rows 2 and 3.
        if (!reason.check || reason.content.isEmpty())
            continue;
        auto *box = new QWidget(m_list);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(15, 0, 15, 6);
        m_explanation = new QLabel(report_reasons::shown(reason.content), box);
        m_explanation->setTextFormat(Qt::PlainText);
        m_explanation->setWordWrap(true);
        m_explanation->setContentsMargins(10, 8, 10, 8);
        font_scale::tag(m_explanation, 13);
        m_explanation->setAutoFillBackground(true);
        QPalette pal = m_explanation->palette();
        pal.setColor(QPalette::WindowText, kReportGrey);
        pal.setColor(QPalette::Window, dark ? QColor(0x2A, 0x2F, 0x36) : QColor(0xF5, 0xF6, 0xF8));
        m_explanation->setPalette(pal);
        boxLayout->addWidget(m_explanation);
        m_listLayout->addWidget(box);
    }
    // Each path through the loop must reach this, or the list would stop repainting.
    m_list->setUpdatesEnabled(true);
}

bool ReportSelectView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // An object that is not one of the rows gives -1 and falls through to the base class.
        const int index = m_rows.indexOf(qobject_cast<QWidget *>(watched));
        if (index >= 0 && mouse->button() == Qt::LeftButton) {
            selectReason(index);
            return true;
        }
    }
    return SettingsScrollPage::eventFilter(watched, event);
}

void ReportSelectView::selectReason(int index)
{
    if (index < 0 || index >= m_reasons.size())
        return;
    // All marks are cleared before one is set, so exactly one reason is checked after a tap.
    for (ReportEntity &reason : m_reasons)
        reason.check = false;
    m_reasons[index].check = true;
    // Keeps the stored report in step with the selection; next() fills it once more before
    // sending.
    if (m_reportModel)
        fillBody(*m_reportModel);
    // Rebuilding deletes the tapped row: do it once the event that reached it is over.
    QMetaObject::invokeMethod(this, &ReportSelectView::rebuildReasons, Qt::QueuedConnection);
}

// Copies the checked reason into the report, along with two fields derived from the work: a
// workType of 3 gives the violationType "3", and gid repeats workId. With nothing checked the body
// is left unchanged.
void ReportSelectView::fillBody(ReportModel &body) const
{
    for (const ReportEntity &reason : m_reasons) {
        if (!reason.check)
            continue;
        body.type = reason.title;
        body.description = reason.content;
        body.violationType = QString::number(body.workType);
        body.gid = body.workId;
        return;
    }
}

QCoro::Task<void> ReportSelectView::next()
{
    // Only the sending path sets this flag, so a press during a send does nothing.
    if (m_sending)
        co_return;
    if (m_reportType != kWork) {
        // The detail page takes this page's place, so that closing it returns to the opener.
        QString target = m_targetId.value_or(QString());
        // The target falls back in steps: the given id, then the model's userId, then "0" when
        // both are empty.
        if (target.isEmpty())
            target = m_reportModel && !m_reportModel->userId.isEmpty() ? m_reportModel->userId
                                                                       : QStringLiteral("0");
        RouterManager::open(
            this, new ReportDetailView(m_reasons, m_reportType, target, m_evidenceIds, m_targetName), true);
        co_return;
    }
    // The report names its reporter: signed out, the user signs in first and nothing is sent.
    if (!UserInfoVm::instance().isSignedIn()) {
        co_await LoginRouter::goToLogin(this);
        emit sendFinished(false);
        co_return;
    }
    ReportModel body;
    if (m_reportModel) {
        // Filled again because the button can be pressed without a tap on a row, and
        // selectReason() would then not have run.
        fillBody(*m_reportModel);
        body = *m_reportModel;
    } else {
        const QString zero = QStringLiteral("0");
        body.id = zero;
        body.toUserId = zero;
        body.userId = zero;
        body.type = zero;
        body.workId = zero;
        body.workType = static_cast<std::int64_t>(ReportWorkType::yh);
    }
    // Set only after the sign-in check, so the early return above cannot leave the page locked.
    m_sending = true;
    QPointer<ReportSelectView> self(this);
    // A refusal has been toasted by the pipeline (its message, none when empty).
    const BaseResponse response = co_await ApiDynamics::instance().addReport(body.toJson());
    // The page may be gone once the answer arrives; nothing of it is used before this check.
    if (!self)
        co_return;
    // Cleared for both outcomes, so a refused report can be sent again with the same reason.
    m_sending = false;
    if (!response.isSuccess()) {
        emit sendFinished(false);
        co_return;
    }
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // Listeners hear of the success while the page is still on the navigator.
    emit sendFinished(true);
    closePage();
}

void ReportSelectView::closePage()
{
    // Without a navigator above it the page has no route to remove, and nothing happens.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
