/*
 * Builds the page of one shared place from its message body: a title bar, an optional web-map
 * button, an optional address, then either a tile map or a text. The constructor does the whole
 * build once. The coordinate helpers return optionals, and a part whose optional is empty is not
 * created, so its member stays null. The address label takes both its height and its painted rows
 * from one line computation, so the two agree. A click on the button starts a detached coroutine
 * that may outlive the page, which is why it watches the widget through a QPointer.
 */
#include "app/desktop/desktop_location_map.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_location_coordinates.h"
#include "app/desktop/external_browser_fallback.h"
#include "app/desktop/location_tile_map.h"
#include "app/styles/painted_icon.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

// The address under the app bar: wrapped, at most three lines, the last one cut with an ellipsis. The
// label's text stays whole (what assistive tools read).
class LocationAddressLabel : public QLabel {
public:
    LocationAddressLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setContentsMargins(16, 10, 16, 10);
        QFont f = font();
        f.setPixelSize(14);
        setFont(f);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return true; }
    // The height is the vertical margins plus one line spacing per shown line. With side margins
    // of 16, a width of 232 leaves 200 for text; two lines then need 20 plus two line spacings,
    // and an empty text needs just the 20.
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        const int lines = int(layoutLines(width - m.left() - m.right()).size());
        return m.top() + m.bottom() + lines * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override { return QSize(QLabel::sizeHint().width(), heightForWidth(width())); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The height depends on the width, so it is renewed after a resize. setFixedHeight() also
        // sets the minimum height, so the resize it causes finds the two equal and stops there.
        const int h = heightForWidth(width());
        if (h != minimumHeight())
            setFixedHeight(h);
    }

    void paintEvent(QPaintEvent *) override
    {
        // QLabel's own painting is not called, as it would draw the whole text without the line
        // limit.
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect box = contentsRect();
        int y = box.top();
        for (const QString &line : layoutLines(box.width())) {
            p.drawText(QRect(box.left(), y, box.width(), fontMetrics().lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    // The shown lines for a width: at most kAddressMaxLines, the last one elided when text remains.
    QStringList layoutLines(int width) const
    {
        QStringList lines;
        const QString all = text();
        // An empty text, or a width used up by the margins, gives no lines, and the label shrinks
        // to its margins.
        if (width <= 0 || all.isEmpty())
            return lines;
        QTextLayout layout(all, font());
        QTextOption option;
        // Breaks between words where possible and inside a word that is wider than the line, so a
        // long unbroken address still wraps.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width has to be set before the line's text length is read, since it decides how
            // much text the line takes.
            line.setLineWidth(width);
            // With kAddressMaxLines at 3, two finished lines make this the last one. It takes
            // everything up to the end of the address, not just its own share, because
            // elidedText() adds the ellipsis only to a string that is too wide.
            if (lines.size() == DesktopLocationMap::kAddressMaxLines - 1) {
                // The last line takes the rest of the text, cut to the width.
                const QString rest = all.mid(line.textStart()).simplified();
                lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
                break;
            }
            lines << all.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }
};

// The app bar's open-in-new glyph: a box with an arrow leaving its top-right corner.
QIcon locationOpenInNewIcon(const QColor &colour)
{
    return paintedIcon(22, [colour](QPainter &p, qreal) {
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath box;
        // The outline stays open between (10, 4) and (18, 12), which leaves the corner free for
        // the arrow.
        box.moveTo(10, 4);
        box.lineTo(4, 4);
        box.lineTo(4, 18);
        box.lineTo(18, 18);
        box.lineTo(18, 12);
        p.drawPath(box);
        p.drawLine(QPointF(10, 12), QPointF(18, 4));
        p.drawLine(QPointF(13, 4), QPointF(18, 4));
        p.drawLine(QPointF(18, 4), QPointF(18, 9));
    });
}

} // namespace

DesktopLocationMap::DesktopLocationMap(LocationMsgEntity body, QWidget *parent)
    : QWidget(parent), m_body(std::move(body))
{
    setObjectName(QStringLiteral("DesktopLocationMap"));
    setAutoFillBackground(true);
    namespace coords = desktop_location_coordinates;
    // The argument has been moved into m_body, so everything from here on reads the member.
    const std::optional<coords::LatLng> point = coords::desktopMapPoint(m_body);
    const std::optional<QUrl> link = coords::desktopAmapLocationUri(m_body);
    const std::optional<QString> address = coords::desktopLocationAddress(m_body);
    m_title = coords::desktopLocationTitle(m_body, S::current()->general_location_desc());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(m_title, this);
    column->addWidget(m_navBar);
    if (link) {
        m_openButton = new QToolButton(m_navBar);
        m_openButton->setObjectName(QStringLiteral("locationOpenInAmap"));
        m_openButton->setToolTip(S::current()->location_open_in_amap());
        m_openButton->setAccessibleName(S::current()->location_open_in_amap());
        m_openButton->setIcon(locationOpenInNewIcon(ThemeManager::currentTextColor()));
        m_openButton->setIconSize(QSize(22, 22));
        m_openButton->setAutoRaise(true);
        m_openButton->setCursor(Qt::PointingHandCursor);
        // The lambda keeps its own copy, as link is a local that ends with the constructor.
        const QUrl uri = *link;
        connect(m_openButton, &QToolButton::clicked, this, [this, uri] {
            startDetached(desktop_location_map::_openExternal(this, uri), "location page: web map");
        });
        m_navBar->setActions({m_openButton});
    }
    if (address) {
        m_address = new LocationAddressLabel(*address, this);
        m_address->setObjectName(QStringLiteral("locationAddress"));
        column->addWidget(m_address);
    }
    if (point) {
        m_map = new LocationTileMap(*point, this);
        // Stretch 1 gives the map the height left under the bar and the address; the label in the
        // other branch takes the same place.
        column->addWidget(m_map, 1);
    } else {
        m_noPoint = new QLabel(noPointText(), this);
        m_noPoint->setObjectName(QStringLiteral("locationNoPoint"));
        m_noPoint->setTextFormat(Qt::PlainText);
        m_noPoint->setAlignment(Qt::AlignCenter);
        m_noPoint->setWordWrap(true);
        column->addWidget(m_noPoint, 1);
    }
}

QString DesktopLocationMap::noPointText()
{
    return S::current()->location_no_point();
}

namespace desktop_location_map {

QCoro::Task<void> _openExternal(QWidget *context, QUrl uri)
{
    // The page may be closed while the launch is awaited. The QPointer turns null when the widget
    // is destroyed, so the check after the await never follows a dangling pointer.
    QPointer<QWidget> guard(context);
    bool opened = false;
    try {
        // Both the call and the await stay inside the try, so a std::exception from either one
        // counts as a failed opening.
        auto launching = ExternalBrowserFallback::launchExternal(uri); // docs/coroutines.md
        opened = co_await std::move(launching);
    } catch (const std::exception &) {
        opened = false;
    }
    if (!opened && guard)
        ExternalBrowserFallback::showSnackBar(guard, S::current()->browser_open_failed(),
                                              DesktopLocationMap::kSnackBarDuration);
}

} // namespace desktop_location_map
