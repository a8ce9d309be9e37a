/*
 * Lays the spans of a group event out as one centred, wrapped paragraph and maps pointer positions
 * back to those spans. The GroupEventLine constructor does the text layout once; painting, hit
 * tests and span rectangles then read that layout together with the character ranges noted while
 * the text was joined. GroupEventLineView keeps such a layout for its current width, builds it on
 * demand and drops it on a new line or a resize. A click on a name ends in openProfile, which
 * calls the replaceable opener if one is set and the friend router otherwise.
 */
#include "app/views/chat/group/group_event_line.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "app/styles/f_style.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/router/friend_info_router.h"
#include "engine/process_state.h"

namespace {

// The function-local static is built on first use, so it is ready whatever order the static
// initialisers run in. An empty function means the friend router.
GroupEventLine::ProfileOpener &opener()
{
    static GroupEventLine::ProfileOpener instance;
    return instance;
}

PROCESS_STATE_RESET("GroupEventLine profile opener", [] { opener() = nullptr; });

} // namespace

GroupEventLine::GroupEventLine(GroupEventRichLine line, qreal width, const QFont &font)
    : m_line(std::move(line)), m_width(width), m_layout(std::make_unique<QTextLayout>())
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // Appends one piece and colours it. The returned range counts QString positions: "Ann"
    // followed by " joined" gives {0, 3} and {3, 7}.
    const auto add = [&](const QString &words, QRgb colour) {
        Range range{static_cast<int>(text.size()), static_cast<int>(words.size())};
        text += words;
        QTextLayout::FormatRange format;
        format.start = range.start;
        format.length = range.length;
        format.format.setForeground(QColor::fromRgba(colour));
        formats << format;
        return range;
    };
    // The grey text adds no range, so m_ranges stays empty and spanRects answers nothing for it.
    if (m_line.greyText) {
        add(*m_line.greyText, GroupEventSpan::plainColour);
    } else {
        // Ranges are pushed in span order, so an index into m_ranges is also the index into
        // m_line.spans; nameAt and tap depend on that.
        for (const GroupEventSpan &span : m_line.spans)
            m_ranges.push_back(add(span.text, span.colour()));
    }
    // Line breaks inside a payload's text would break the paragraph's shape; they read as spaces.
    for (QChar &c : text) {
        // Characters are swapped one for one, which keeps the recorded ranges valid; "\r\n"
        // becomes two spaces.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    m_layout->setText(text);
    m_layout->setFont(font);
    QTextOption option(Qt::AlignHCenter);
    // Breaking anywhere is the fallback for a word wider than the row, such as a long nickname
    // without spaces.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats);
    // Without text there are no rows and the height stays 0, which paint takes as nothing to draw.
    if (text.isEmpty())
        return;
    m_layout->beginLayout();
    // createLine answers an invalid row once the text is used up. Until then m_height is the top
    // of the next row: rows 14.4 high start at 0 and 14.4.
    for (QTextLine row = m_layout->createLine(); row.isValid(); row = m_layout->createLine()) {
        row.setLineWidth(std::max<qreal>(m_width, 1));
        row.setPosition(QPointF(0, m_height));
        m_height += row.height();
    }
    m_layout->endLayout();
    // Rounded up only after the rows are placed, so two rows of 14.4 keep their positions and the
    // total of 28.8 becomes 29.
    m_height = std::ceil(m_height);
}

// Defaulted here and not in the header, where QTextLayout is only declared: the unique_ptr needs
// the full type to delete it.
GroupEventLine::GroupEventLine(GroupEventLine &&) noexcept = default;
GroupEventLine &GroupEventLine::operator=(GroupEventLine &&) noexcept = default;
GroupEventLine::~GroupEventLine() = default;

QFont GroupEventLine::defaultFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(qRound(FStyle::fontSize12()));
    return font;
}

QSizeF GroupEventLine::size() const
{
    return QSizeF(m_width, m_height);
}

void GroupEventLine::paint(QPainter *painter, const QPointF &topLeft) const
{
    if (m_height <= 0)
        return;
    painter->save();
    painter->setPen(QColor::fromRgba(GroupEventSpan::plainColour));
    m_layout->draw(painter, topLeft);
    painter->restore();
}

std::optional<int> GroupEventLine::spanAt(const QPointF &point) const
{
    if (m_line.greyText)
        return std::nullopt;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine row = m_layout->lineAt(i);
        // The lower edge is excluded, so a point on the border of two rows belongs to the lower
        // one.
        if (point.y() < row.y() || point.y() >= row.y() + row.height())
            continue;
        // The natural rectangle covers the words alone, without the blank that centring leaves at
        // both sides.
        const QRectF words = row.naturalTextRect();
        if (point.x() < words.left() || point.x() >= words.right())
            return std::nullopt;
        // CursorOnCharacter gives the character under the point, not the nearest gap, so the right
        // half of a name's last letter still counts as the name.
        const int at = row.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (std::size_t s = 0; s < m_ranges.size(); ++s) {
            if (at >= m_ranges[s].start && at < m_ranges[s].start + m_ranges[s].length)
                return static_cast<int>(s);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> GroupEventLine::nameAt(const QPointF &point) const
{
    const std::optional<int> index = spanAt(point);
    // Safe to index because spanAt answers nothing for the grey text, where no range stands for a
    // span.
    if (index && m_line.spans[static_cast<std::size_t>(*index)].isName())
        return index;
    return std::nullopt;
}

Qt::CursorShape GroupEventLine::cursorAt(const QPointF &point) const
{
    return nameAt(point) ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

std::vector<QRectF> GroupEventLine::spanRects(int index) const
{
    std::vector<QRectF> rects;
    if (index < 0 || static_cast<std::size_t>(index) >= m_ranges.size())
        return rects;
    const Range range = m_ranges[static_cast<std::size_t>(index)];
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine row = m_layout->lineAt(i);
        // The part of the span on this row. A span over characters 8 to 14, with a row break at
        // 10, gives 8 to 10 here and 10 to 14 on the next row.
        const int from = std::max(range.start, row.textStart());
        const int to = std::min(range.start + range.length, row.textStart() + row.textLength());
        if (from >= to)
            continue;
        // In right-to-left text the later position can lie further left, hence the min and max
        // below.
        const qreal left = row.cursorToX(from);
        const qreal right = row.cursorToX(to);
        rects.emplace_back(QPointF(std::min(left, right), row.y()),
                           QPointF(std::max(left, right), row.y() + row.height()));
    }
    return rects;
}

bool GroupEventLine::tap(QWidget *context, const QPointF &point) const
{
    const std::optional<int> index = nameAt(point);
    if (!index)
        return false;
    openProfile(context, m_line.spans[static_cast<std::size_t>(*index)]);
    return true;
}

void GroupEventLine::openProfile(QWidget *context, const GroupEventSpan &span)
{
    // Callers may pass any span; one that is not a name opens nothing.
    if (!span.isName())
        return;
    if (opener()) {
        opener()(context, span.uid, span.srcFrom, span.gId);
        return;
    }
    startDetached(FriendInfoRouter::goToFriendInfo(context, span.uid, span.srcFrom, span.gId),
                  "group event name tap");
}

void GroupEventLine::setProfileOpener(ProfileOpener replacement)
{
    opener() = std::move(replacement);
}

GroupEventLineView::GroupEventLineView(QWidget *parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hand would not
    // appear on hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

GroupEventLineView::~GroupEventLineView() = default;

void GroupEventLineView::setLine(GroupEventRichLine line)
{
    m_line = std::move(line);
    m_laidOut.reset();
    // A pending press holds an index into the old line's spans and would point at the wrong one,
    // or past the end, in the new line.
    m_pressed.reset();
    updateGeometry();
    update();
}

const GroupEventLine &GroupEventLineView::laidOut() const
{
    // The cached layout serves painting and hit tests alike, so both see the same rows. The
    // reference lasts until the next setLine, resize or rebuild.
    if (!m_laidOut || m_laidOut->size().width() != width())
        m_laidOut = std::make_unique<GroupEventLine>(m_line, width(), GroupEventLine::defaultFont());
    return *m_laidOut;
}

int GroupEventLineView::heightForWidth(int width) const
{
    // A layout may ask about widths other than the current one, so this measures a temporary line
    // and leaves the cache alone.
    return qCeil(GroupEventLine(m_line, width, GroupEventLine::defaultFont()).size().height());
}

QSize GroupEventLineView::sizeHint() const
{
    // At width 0 the text would wrap into rows one pixel wide and give a huge height, so 300
    // stands in.
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

void GroupEventLineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    laidOut().paint(&painter, QPointF(0, 0));
}

void GroupEventLineView::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(laidOut().cursorAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void GroupEventLineView::mousePressEvent(QMouseEvent *event)
{
    // A press on a name is kept, so the release comes here too; anything else goes to the base
    // class, which lets the parent have it.
    m_pressed = event->button() == Qt::LeftButton ? laidOut().nameAt(event->position()) : std::nullopt;
    if (!m_pressed)
        QWidget::mousePressEvent(event);
}

void GroupEventLineView::mouseReleaseEvent(QMouseEvent *event)
{
    // Taking the press out first clears it on every path, so it cannot pair with a later release.
    const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
    // A click is a press and a release on the same name.
    if (event->button() != Qt::LeftButton || !pressed || laidOut().nameAt(event->position()) != pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The opener may close the page holding this widget; copy the span first.
    const GroupEventSpan span = m_line.spans[static_cast<std::size_t>(*pressed)];
    GroupEventLine::openProfile(this, span);
}

void GroupEventLineView::resizeEvent(QResizeEvent *event)
{
    // The next paint or pointer event lays the line out again for the new width.
    m_laidOut.reset();
    QWidget::resizeEvent(event);
}
