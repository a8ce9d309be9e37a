/*
 * Lays out a list and a detail side by side, or one at a time when the window is narrow. The
 * constructor wraps both widgets in frames, and `relayout` then works out geometry and visibility
 * from the current width and `m_showDetail`. Resizes and flag changes end in that same method, so
 * no other layout state needs to be kept in step.
 */
#include "app/desktop/desktop_workspace.h"

#include <QPainter>
#include <QStackedLayout>

#include <algorithm>

#include "app/utils/pane_scope.h"

namespace desktop_workspace {

int desktopWorkspaceListWidth(int width)
{
    // The product is truncated before clamping: 1000 gives 300, 710 gives 213 and so 278, 1400
    // gives 420 and so 380.
    return std::clamp(static_cast<int>(width * 0.3), 278, 380);
}

void markDetailPane(QWidget *pane)
{
    pane_scope::markDetailPane(pane);
}

bool isDesktopDetailContext(const QWidget *context)
{
    return pane_scope::isInDetailPane(context);
}

} // namespace desktop_workspace

namespace {

// A frame that holds one pane widget at its full size.
QWidget *paneFrame(QWidget *content, const QString &name, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    frame->setObjectName(name);
    auto *layout = new QStackedLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding to the layout reparents `content` to the frame; null leaves an empty frame.
    if (content)
        layout->addWidget(content);
    return frame;
}

// The line between the panes, in the theme's divider colour (the palette's Mid role).
class PaneDivider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Mid));
    }
};

} // namespace

DesktopWorkspace::DesktopWorkspace(QWidget *list, QWidget *detail, bool showDetail, QWidget *parent)
    : QWidget(parent), m_list(list), m_detail(detail), m_showDetail(showDetail)
{
    setObjectName(QStringLiteral("DesktopWorkspace"));
    m_listPane = paneFrame(list, QStringLiteral("workspace-list"), this);
    m_divider = new PaneDivider(this);
    m_divider->setObjectName(QStringLiteral("workspace-divider"));
    m_detailPane = paneFrame(detail, QStringLiteral("workspace-detail"), this);
    relayout();
}

bool DesktopWorkspace::isTwoPane() const
{
    return width() >= desktop_workspace::kTwoPaneMinWidth;
}

void DesktopWorkspace::setShowDetail(bool showDetail)
{
    if (m_showDetail == showDetail)
        return;
    m_showDetail = showDetail;
    relayout();
}

void DesktopWorkspace::resizeEvent(QResizeEvent *)
{
    relayout();
}

void DesktopWorkspace::relayout()
{
    const int w = width();
    const int h = height();
    const bool wide = isTwoPane();
    const int listWidth = wide ? desktop_workspace::desktopWorkspaceListWidth(w) : w;
    const bool detailVisible = wide || m_showDetail;
    const bool listVisible = wide || !m_showDetail;

    m_listPane->setGeometry(0, 0, listWidth, h);
    m_divider->setGeometry(listWidth, 0, 1, h);
    // At width 1000 the list takes 0..299, the divider 300, and the detail starts at 301 with 699
    // left. Narrow, both panes get the full width, so either can be shown without a further
    // geometry pass.
    const int detailLeft = wide ? listWidth + 1 : 0;
    m_detailPane->setGeometry(detailLeft, 0, std::max(0, w - detailLeft), h);

    // Hidden panes keep their widgets (and with them their state); hidden widgets take no focus.
    m_listPane->setVisible(listVisible);
    m_divider->setVisible(wide);
    m_detailPane->setVisible(detailVisible);
}
