/*
 * Turns path text into a QPainterPath in one pass from left to right. PathScanner holds the text
 * and a read position and hands out command letters and numbers; parseUpTo keeps the current
 * point, the start of the subpath and the last cubic's control point, and turns each command into
 * calls on the path. A command's arguments are read in full before the path changes, so one cut
 * short leaves no partial segment. Both public functions run the same loop and differ in the
 * element cap.
 */
#include "app/components/svga/svga_path.h"

#include <cmath>
#include <limits>
#include <optional>

namespace svga_path {

namespace {

// A view of the caller's text, which must outlive the scanner. Each reading method skips
// separators first, so the position may rest on a space or comma between calls.
class PathScanner {
public:
    explicit PathScanner(QStringView text) : m_text(text) {}

    void skipSeparators()
    {
        while (m_pos < m_text.size() && (m_text[m_pos].isSpace() || m_text[m_pos] == u','))
            ++m_pos;
    }
    bool atEnd()
    {
        skipSeparators();
        return m_pos >= m_text.size();
    }
    // The next character when it is a command letter.
    std::optional<QChar> command()
    {
        skipSeparators();
        // An e is not taken as a command because it belongs to a number's exponent; one standing
        // alone ends the path.
        if (m_pos < m_text.size() && m_text[m_pos].isLetter() && m_text[m_pos] != u'e' &&
            m_text[m_pos] != u'E')
            return m_text[m_pos++];
        return std::nullopt;
    }
    bool numberAhead()
    {
        skipSeparators();
        if (m_pos >= m_text.size())
            return false;
        const QChar c = m_text[m_pos];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }
    // One SVG number: sign, digits, fraction, exponent ("1.5.5" is 1.5 then .5; "1-2" is 1 then -2).
    std::optional<double> number()
    {
        skipSeparators();
        // m_pos moves only once the whole number has been read, so a failed read does not consume
        // part of it.
        const qsizetype start = m_pos;
        qsizetype p = m_pos;
        const auto digits = [&] {
            const qsizetype from = p;
            while (p < m_text.size() && m_text[p].isDigit())
                ++p;
            return p > from;
        };
        if (p < m_text.size() && (m_text[p] == u'-' || m_text[p] == u'+'))
            ++p;
        bool any = digits();
        if (p < m_text.size() && m_text[p] == u'.') {
            ++p;
            // digits() has to come first: with the operands swapped, 1.5 would short-circuit and
            // leave its fraction unread.
            any = digits() || any;
        }
        if (!any)
            return std::nullopt;
        if (p < m_text.size() && (m_text[p] == u'e' || m_text[p] == u'E')) {
            qsizetype q = p + 1;
            if (q < m_text.size() && (m_text[q] == u'-' || m_text[q] == u'+'))
                ++q;
            // An exponent counts only with a digit in it: 2e-3 reads as 0.002, while 1e reads as 1
            // and leaves the e behind.
            if (q < m_text.size() && m_text[q].isDigit()) {
                p = q;
                digits();
            }
        }
        bool ok = false;
        const double value = m_text.sliced(start, p - start).toDouble(&ok);
        // A number too large for a double, such as 1e999, is refused here, which ends the path.
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        m_pos = p;
        return value;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// The path up to where it stops, or up to the first command that takes it past `maxElements` elements.
QPainterPath parseUpTo(QStringView data, int maxElements)
{
    QPainterPath path;
    PathScanner scan(data);
    QPointF current;
    QPointF start;
    // The second control point of the last cubic, for S.
    std::optional<QPointF> lastCubic;
    std::optional<QChar> command;
    // Each round either consumes text or leaves the function, so the loop ends on any input.
    while (!scan.atEnd()) {
        // Checked before each command, so the path can pass the cap by one command's elements at
        // most.
        if (path.elementCount() > maxElements)
            return path;
        if (std::optional<QChar> next = scan.command()) {
            command = next;
        } else if (!command || !scan.numberAhead()) {
            break;
        }
        const QChar c = *command;
        const bool relative = c.isLower();
        // Fixed for the whole command: both control points and the end of a relative cubic count
        // from where that segment starts.
        const QPointF origin = relative ? current : QPointF();
        const auto point = [&]() -> std::optional<QPointF> {
            const std::optional<double> x = scan.number();
            if (!x)
                return std::nullopt;
            const std::optional<double> y = scan.number();
            if (!y)
                return std::nullopt;
            return origin + QPointF(*x, *y);
        };
        switch (c.toUpper().unicode()) {
        case 'M': {
            const std::optional<QPointF> p = point();
            if (!p)
                return path;
            path.moveTo(*p);
            current = start = *p;
            lastCubic.reset();
            // Further pairs after a move are lines.
            command = relative ? QChar(u'l') : QChar(u'L');
            break;
        }
        case 'L': {
            const std::optional<QPointF> p = point();
            if (!p)
                return path;
            path.lineTo(*p);
            current = *p;
            lastCubic.reset();
            break;
        }
        case 'H': {
            const std::optional<double> x = scan.number();
            if (!x)
                return path;
            current.setX(relative ? current.x() + *x : *x);
            path.lineTo(current);
            lastCubic.reset();
            break;
        }
        case 'V': {
            const std::optional<double> y = scan.number();
            if (!y)
                return path;
            current.setY(relative ? current.y() + *y : *y);
            path.lineTo(current);
            lastCubic.reset();
            break;
        }
        case 'C': {
            const std::optional<QPointF> c1 = point();
            const std::optional<QPointF> c2 = c1 ? point() : std::nullopt;
            const std::optional<QPointF> end = c2 ? point() : std::nullopt;
            if (!end)
                return path;
            path.cubicTo(*c1, *c2, *end);
            lastCubic = *c2;
            current = *end;
            break;
        }
        case 'S': {
            const std::optional<QPointF> c2 = point();
            const std::optional<QPointF> end = c2 ? point() : std::nullopt;
            if (!end)
                return path;
            // The first control point mirrors the previous cubic's second one about the current
            // point: from (8,4) at (10,0) it becomes (12,-4). After any other command it is the
            // current point itself.
            const QPointF c1 = lastCubic ? 2 * current - *lastCubic : current;
            path.cubicTo(c1, *c2, *end);
            lastCubic = *c2;
            current = *end;
            break;
        }
        case 'Q': {
            const std::optional<QPointF> control = point();
            const std::optional<QPointF> end = control ? point() : std::nullopt;
            if (!end)
                return path;
            path.quadTo(*control, *end);
            current = *end;
            lastCubic.reset();
            break;
        }
        case 'Z':
            path.closeSubpath();
            // A relative command after Z counts from the subpath's start, not from the last point
            // drawn.
            current = start;
            lastCubic.reset();
            // Z takes no arguments: numbers after it with no new command end the path.
            command.reset();
            break;
        default:
            return path;
        }
    }
    return path;
}

} // namespace

QPainterPath parse(QStringView data)
{
    return parseUpTo(data, std::numeric_limits<int>::max());
}

std::optional<QPainterPath> parseBounded(QStringView data, int maxElements)
{
    QPainterPath path = parseUpTo(data, maxElements);
    // Checked again because the last command may have passed the cap with no further round to
    // notice. With a cap of 4, a move and a cubic (1 + 3) are accepted; one more line is refused.
    if (path.elementCount() > maxElements)
        return std::nullopt;
    return path;
}

} // namespace svga_path
