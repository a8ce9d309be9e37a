/*
 * Shows a text limited to a few lines, with a link that unfolds or folds it when the full text
 * needs more. Changes of text, fold state, font size, visibility and widget size all end in
 * rebuild, which reapplies everything but measures only when the stored width no longer matches.
 * Setting that width to -1 is how callers force a new measurement.
 */
#include "app/dynamics/widgets/expandable_more_text_field.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/components/text_run_layout.h"
#include "app/dynamics/utils/text_field_config.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/styles/f_style.h"
#include "app/styles/font_size_provider.h"
#include "app/utils/pane_scope.h"
#include "l10n/s.h"

namespace {

constexpr QRgb kMoreLinkColor = 0xFF0063FF;

} // namespace

ExpandableMoreTextField::ExpandableMoreTextField(std::function<void()> onTap, QString text,
                                                 std::optional<SpecialTextStyle> style, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_text(std::move(text)), m_style(style)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_view = new SpecialTextView(this);
    m_view->setObjectName(QStringLiteral("expandableMoreText"));
    m_view->setSelectionEnabled(false);
    m_view->setTextStyle(m_style);
    layout->addWidget(m_view);
    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("expandableMoreLink"));
    m_link->setTextFormat(Qt::PlainText);
    m_link->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal for plain text, so the release is caught in eventFilter.
    m_link->installEventFilter(this);
    layout->addWidget(m_link, 0, Qt::AlignLeft);
    connect(m_view, &SpecialTextView::tapped, this, [this] {
        // Calling an empty std::function would throw, so a missing callback is skipped.
        if (m_onTap)
            m_onTap();
    });
    connect(&FontSizeProvider::instance(), &FontSizeProvider::changed, this, [this] {
        // The line count depends on the font as well as the width, and the width alone would not
        // reveal this change.
        m_measuredWidth = -1;
        rebuild();
    });
    rebuild();
}

void ExpandableMoreTextField::setText(const QString &text)
{
    // The fold state is kept, so a text set while expanded shows expanded.
    m_text = text;
    m_measuredWidth = -1;
    rebuild();
}

void ExpandableMoreTextField::toggle()
{
    m_expanded = !m_expanded;
    rebuild();
}

// Counts lines on the plain form of the markup, since the raw markup can differ in length from
// what is shown. The lower bound of 1 keeps the pixel size valid for QFont.
int ExpandableMoreTextField::measureLines(const QString &text, qreal width)
{
    const SpecialTextStyle style = SpecialTextView::defaultStyle();
    QFont font;
    font.setPixelSize(std::max(1, qRound(FStyle::fontSize16())));
    QList<TextRunLayout::Run> runs{{text_field_config::parseSpecialText(text), {}}};
    runs.first().format.setForeground(style.color);
    return TextRunLayout(runs, font, width).lineCount();
}

void ExpandableMoreTextField::rebuild()
{
    // The width comes from the surrounding pane less a margin, not from this widget, so a resize
    // that leaves the pane's width unchanged does not measure again.
    const int width = pane_scope::screenSize(this).width() - kMeasureMargin;
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        m_needsMore = measureLines(m_text, std::max(1, width)) > kCollapsedLines;
    }
    m_view->setText(m_text);
    // Expanded passes 0 in place of a line limit.
    m_view->setMaxLines(m_expanded ? 0 : std::max(1, kCollapsedLines));
    m_link->setVisible(m_needsMore);
    m_link->setText(m_expanded ? S::current()->dynamics_fold() : S::current()->circle_read_more());
    QFont font = m_link->font();
    font.setPixelSize(std::max(1, qRound(FStyle::fontSize14())));
    font.setWeight(QFont::Normal);
    font.setUnderline(false);
    m_link->setFont(font);
    QPalette palette = m_link->palette();
    // QLabel paints plain text with the WindowText role, so the link colour is set there.
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kMoreLinkColor));
    m_link->setPalette(palette);
}

bool ExpandableMoreTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_link && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        toggle();
        // Returning true consumes the release, so the label does not handle it too.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ExpandableMoreTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor may have measured before the widget was placed in its final window, so the
    // width is checked again on show.
    rebuild();
}

void ExpandableMoreTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}
