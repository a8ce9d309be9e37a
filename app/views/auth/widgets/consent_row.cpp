/*
 * Draws the round check control and builds the consent line beside it as one rich-text label with
 * two links. The checked state lives in the control alone: the row reads it back for agreed() and
 * passes its toggled signal on as agreedChanged. A link click arrives as an anchor string, which
 * the row compares with its two constants and turns into a signal of its own.
 */
#include "app/views/auth/widgets/consent_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

#include "app/views/auth/widgets/pill_button.h"
#include "l10n/s.h"

const QString ConsentRow::kTermsAnchor = QStringLiteral("consent:terms");
const QString ConsentRow::kPrivacyAnchor = QStringLiteral("consent:privacy");

ConsentCheck::ConsentCheck(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ConsentCheck::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel of inset keeps the stroke and its smoothed edge inside the widget: an 18 pixel
    // control gives a 16 pixel circle.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(PillButton::kPrimary);
        p.drawEllipse(r);
        QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        // The tick's points are fractions of the width on both axes, which fits because the
        // control is square. With w = 16 the middle point is (1 + 0.44 * 16, 1 + 0.7 * 16) =
        // (8.04, 12.2).
        const qreal w = r.width();
        QPolygonF mark{QPointF(r.left() + 0.26 * w, r.top() + 0.52 * w),
                       QPointF(r.left() + 0.44 * w, r.top() + 0.7 * w),
                       QPointF(r.left() + 0.76 * w, r.top() + 0.34 * w)};
        p.drawPolyline(mark);
    } else {
        p.setPen(QPen(QColor(0xB0, 0xB4, 0xBC), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
    }
}

ConsentRow::ConsentRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_check = new ConsentCheck(this);
    m_check->setObjectName(QStringLiteral("consentCheck"));
    row->addWidget(m_check, 0, Qt::AlignVCenter);

    const S &s = *S::current();
    const QString link =
        QStringLiteral("<a href=\"%1\" style=\"color:#0063FF;text-decoration:none;\">%2</a>");
    // Rich text collapses plain leading spaces, hence the two &nbsp;. The translated parts are
    // escaped so that a "<" or "&" in them cannot break the markup.
    const QString text = QStringLiteral("&nbsp;&nbsp;") + s.login_agreement_tip_1().toHtmlEscaped() +
                         link.arg(kTermsAnchor, s.login_agreement_tip_2().toHtmlEscaped()) +
                         s.login_agreement_tip_3().toHtmlEscaped() +
                         link.arg(kPrivacyAnchor, s.login_agreement_tip_4().toHtmlEscaped());
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("consentText"));
    m_label->setTextFormat(Qt::RichText);
    m_label->setText(text);
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external opening on, QLabel would hand the href to the desktop and not emit
    // linkActivated.
    m_label->setOpenExternalLinks(false);
    m_label->setWordWrap(true);
    QFont f = m_label->font();
    f.setPixelSize(13);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color:#888888;"));
    row->addWidget(m_label, 1);

    connect(m_check, &QAbstractButton::toggled, this, &ConsentRow::agreedChanged);
    connect(m_label, &QLabel::linkActivated, this, [this](const QString &href) {
        if (href == kTermsAnchor)
            emit termsRequested();
        else if (href == kPrivacyAnchor)
            emit privacyRequested();
    });
}

bool ConsentRow::agreed() const
{
    return m_check->isChecked();
}

void ConsentRow::setAgreed(bool agreed)
{
    // Blocks toggled, the only source of agreedChanged, until the function returns; the control
    // still repaints.
    const QSignalBlocker block(m_check);
    m_check->setChecked(agreed);
}
