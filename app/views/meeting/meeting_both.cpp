/*
 * Shows the minutes of one meeting under a bar with a copy button. The page keeps its own copy of
 * the record, fills the labels from it once in the constructor and reads it again when copying, so
 * it needs no list or model after it has opened.
 */
#include "app/views/meeting/meeting_both.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/utils/clipboard_util.h"
#include "app/views/meeting/meeting_form.h"
#include "l10n/s.h"

// The parameter is moved into the member, so the body must read m_meeting; the parameter is left
// in a moved-from state.
MeetingBoth::MeetingBoth(voice_live::RoomInfoEntity meeting, QWidget *parent)
    : QWidget(parent), m_meeting(std::move(meeting))
{
    setObjectName(QStringLiteral("MeetingBoth"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new FNavBar(S::current()->meeting_summary(), this);
    bar->setLeading(FNavBar::backButton());
    m_copy = new QPushButton(S::current()->long_click_msg_copy(), bar);
    m_copy->setObjectName(QStringLiteral("meetingSummaryCopy"));
    m_copy->setFlat(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setStyleSheet(QStringLiteral("QPushButton { border: none; font-size: 15px; padding: 0 8px; }"));
    bar->setActions({m_copy});
    column->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so long text wraps and the page scrolls
    // downwards. Without this the content would keep its own size.
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(10);
    m_heading = new QLabel(S::current()->meeting_summary_of(m_meeting.roomName.value_or(QString())), content);
    m_heading->setObjectName(QStringLiteral("meetingSummaryHeading"));
    // By default a QLabel guesses whether its text is rich text, so a meeting name holding tags
    // would be rendered as markup. The time and the minutes are set to plain text for the same
    // reason.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(24);
    headingFont.setWeight(QFont::Bold);
    m_heading->setFont(headingFont);
    body->addWidget(m_heading);
    m_time = new QLabel(S::current()->meeting_summary_time(m_meeting.updateTime.value_or(QString())), content);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(meeting_form::kHint.name()));
    body->addWidget(m_time);
    m_summary = new QLabel(m_meeting.summary.value_or(QString()), content);
    m_summary->setObjectName(QStringLiteral("meetingSummaryText"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont summaryFont = m_summary->font();
    summaryFont.setPixelSize(15);
    m_summary->setFont(summaryFont);
    body->addWidget(m_summary);
    // Takes up the spare height, so short minutes stay at the top instead of being spread out.
    body->addStretch(1);
    // Set once the content has its layout, as QScrollArea requires for the content to show. The
    // scroll area takes ownership here, which is why the content was made without a parent.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(m_copy, &QPushButton::clicked, this, &MeetingBoth::copySummary);
}

void MeetingBoth::copySummary()
{
    // Copies from the record and not from the label, so a partial selection on screen makes no
    // difference. Absent minutes are passed on as an empty text.
    ClipboardUtil::setData(m_meeting.summary.value_or(QStringLiteral("")));
}
