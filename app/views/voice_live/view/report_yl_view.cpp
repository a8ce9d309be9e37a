/*
 * Builds the page for reporting a user and sends the report. m_reasons holds the choice and m_rows
 * the row widgets under the same indexes; a click on a row passes through eventFilter to
 * tapReason, which moves the tick and has paintMarks redraw the marks. submit gathers the ticked
 * reason and the description, waits for the service's reply, and takes the page off the navigator
 * on success. It is a coroutine and the page may be gone when it resumes, so it checks for that
 * before touching any member.
 */
#include "app/views/voice_live/view/report_yl_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/api/api_chat.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/text_characters.h"
#include "app/utils/utils.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/voice_live/view/live_picture.h"
#include "l10n/s.h"

namespace voice_live {

namespace report_yl_view {

constexpr int kMark = 18;

// A short blue bar and the section's name.
QWidget *sectionHeader(const QString &ink, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(15, 16, 15, 8);
    row->setSpacing(6);
    auto *bar = new QWidget(header);
    bar->setFixedSize(3, 14);
    // Asks Qt to paint the stylesheet's background on this plain widget, which draws nothing
    // itself.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background:#0063FF;border-radius:1px;"));
    row->addWidget(bar);
    auto *text = new QLabel(S::current()->reason_reporting(), header);
    text->setStyleSheet(QStringLiteral("font-size:15px;font-weight:bold;color:%1;").arg(ink));
    row->addWidget(text, 1);
    return header;
}

} // namespace report_yl_view

QList<ReportEntity> ReportYlView::reasonList()
{
    // The reasons as the service records them; report_reasons::shown() gives their shown texts.
    static const char *const kTitles[] = {"侮辱谩骂、网络暴力", "传播色情资源", "违法犯罪",
                                          "不实信息",           "涉嫌诈骗",     "政治敏感",
                                          "未成年相关",         "危害人身安全", "此账号可能被盗用了"};
    QList<ReportEntity> reasons;
    for (const char *title : kTitles) {
        ReportEntity reason;
        reason.title = QString::fromUtf8(title);
        reasons.append(reason);
    }
    // One reason starts ticked and tapReason only moves the tick, which is why submit sends a
    // reason without first asking for one.
    reasons.first().check = true;
    return reasons;
}

ReportYlView::ReportYlView(std::int64_t reportType, QString userId, QWidget *parent)
    : SettingsScrollPage(S::current()->contact_report(), QMargins(0, 0, 0, 24), parent),
      m_reportType(reportType), m_userId(std::move(userId)), m_reasons(reasonList())
{
    setObjectName(QStringLiteral("ReportYlView"));
    const ThemeManager *theme = ThemeManager::instance();
    const bool dark = theme && theme->isDark();
    const QString cardColour = dark ? QStringLiteral("#22272E") : QStringLiteral("white");
    // Styled widgets take no colour from the page: the theme's text colour is given to each.
    const QString ink = ThemeManager::currentOrFallbackTheme().onSurface.name();

    column()->addWidget(report_yl_view::sectionHeader(ink, content()));
    auto *card = new QWidget(content());
    card->setObjectName(QStringLiteral("reportYlCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and the rounding on the card itself; a bare rule would
    // pass down to the rows and labels inside.
    card->setStyleSheet(QStringLiteral("#reportYlCard{background:%1;border-radius:8px;}").arg(cardColour));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (int i = 0; i < m_reasons.size(); ++i) {
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("reportYlReason%1").arg(i));
        row->setCursor(Qt::PointingHandCursor);
        // A plain widget has no click signal, so the page watches its events. The labels inside
        // leave mouse events unhandled and Qt hands those to the row, so the whole row reacts.
        row->installEventFilter(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(15, 12, 15, 12);
        auto *title = new QLabel(report_reasons::shown(m_reasons.at(i).title), row);
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(QStringLiteral("font-size:14px;background:transparent;color:%1;").arg(ink));
        line->addWidget(title, 1);
        auto *mark = new QLabel(row);
        // Each row's mark has the same name; paintMarks searches within one row at a time, so they
        // do not get mixed up.
        mark->setObjectName(QStringLiteral("mark"));
        mark->setFixedSize(report_yl_view::kMark, report_yl_view::kMark);
        line->addWidget(mark);
        rows->addWidget(row);
        // Appended in the order of m_reasons: the position eventFilter finds here is used directly
        // as the reason's index.
        m_rows.append(row);
    }
    auto *cardBox = new QHBoxLayout;
    cardBox->setContentsMargins(15, 0, 15, 0);
    cardBox->addWidget(card);
    column()->addLayout(cardBox);

    column()->addWidget(report_yl_view::sectionHeader(ink, content()));
    m_description = new QPlainTextEdit(content());
    m_description->setObjectName(QStringLiteral("reportYlDescription"));
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setPlaceholderText(S::current()->reason_describe_detail_hint());
    m_description->setFixedHeight(120);
    m_description->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:%1;color:%2;border-radius:8px;padding:6px;font-size:14px;}")
            .arg(cardColour, ink));
    auto *descriptionBox = new QHBoxLayout;
    descriptionBox->setContentsMargins(15, 0, 15, 0);
    descriptionBox->addWidget(m_description);
    column()->addLayout(descriptionBox);
    connect(m_description, &QPlainTextEdit::textChanged, this, &ReportYlView::limitDescription);

    m_submit = new PillButton(S::current()->contact_report(), content());
    m_submit->setColor(PillButton::kPrimary);
    auto *submitBox = new QHBoxLayout;
    submitBox->setContentsMargins(15, 30, 15, 0);
    submitBox->addWidget(m_submit);
    column()->addLayout(submitBox);
    column()->addStretch(1);
    connect(m_submit, &QAbstractButton::clicked, this,
            [this] { startDetached(submit(), "ReportYlView.submit"); });
    // Needs the finished rows with their mark labels, hence last.
    paintMarks();
}

// Gives the picture's name for livePicture. An index out of range counts as not ticked.
QString ReportYlView::markOf(int index) const
{
    return index >= 0 && index < m_reasons.size() && m_reasons.at(index).check
               ? QStringLiteral("icon_select")
               : QStringLiteral("icon_not_selected");
}

void ReportYlView::paintMarks()
{
    // Read on each call, so the marks are drawn for the screen's current ratio.
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (auto *mark = m_rows.at(i)->findChild<QLabel *>(QStringLiteral("mark")))
            mark->setPixmap(
                livePicture(markOf(i), QSize(report_yl_view::kMark, report_yl_view::kMark), ratio));
    }
}

// Ticks this reason and clears the others. Tapping the ticked one leaves it ticked, so a choice
// cannot be taken back, only moved. An index out of range changes nothing.
void ReportYlView::tapReason(int index)
{
    if (index < 0 || index >= m_reasons.size())
        return;
    for (int i = 0; i < m_reasons.size(); ++i)
        m_reasons[i].check = i == index;
    paintMarks();
}

bool ReportYlView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The position is -1 for anything that is not a reason row; such events go on to the base
        // class.
        const int index = m_rows.indexOf(qobject_cast<QWidget *>(watched));
        if (index >= 0) {
            tapReason(index);
            return true;
        }
    }
    return SettingsScrollPage::eventFilter(watched, event);
}

// Cuts the text back whenever typing or pasting takes it over kDescriptionMax, counted by
// text_characters and not by QString's length. Text within the limit is left alone, since setting
// it anew would move the cursor and clear the undo history.
void ReportYlView::limitDescription()
{
    const QString text = m_description->toPlainText();
    if (text_characters::count(text) <= kDescriptionMax)
        return;
    // setPlainText emits textChanged, which would call this method again from within itself.
    const QSignalBlocker blocker(m_description);
    m_description->setPlainText(text_characters::cut(text, kDescriptionMax));
    // setPlainText puts the cursor at the start; this lets the user go on typing at the end.
    m_description->moveCursor(QTextCursor::End);
}

QCoro::Task<void> ReportYlView::submit()
{
    // A click while a report is under way is ignored, so the same report is not sent twice.
    if (m_sending)
        co_return;
    const QString description = m_description->toPlainText();
    if (Utils::isEmpty(description)) {
        IMToast::showDetached(S::current()->report_reason_input_hint());
        co_return;
    }
    QString reason;
    for (const ReportEntity &entry : m_reasons) {
        if (entry.check)
            reason = entry.title;
    }
    // Set after the description was checked, so the early return for an empty text leaves the
    // button usable.
    m_sending = true;
    const QPointer<ReportYlView> self(this);
    auto sending =
        ApiChat::instance().reportMessage(m_userId, QString(""), reason, QString::number(m_reportType),
                                          description, QString(""), QString(""), QString(""));
    const BaseResponse reply = co_await std::move(sending);
    // The user may have closed the page during the wait. Members must not be read or written
    // before this check.
    if (!self)
        co_return;
    // Cleared before the reply is judged, so the user can submit again after a refusal.
    m_sending = false;
    // A refusal was toasted by the request layer; the page keeps what was typed.
    if (!reply.isSuccess())
        co_return;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // The last step, because the page may go away with its route. Without a navigator above it the
    // page stays open.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

} // namespace voice_live
