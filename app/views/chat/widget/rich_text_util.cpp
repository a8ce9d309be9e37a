/*
 * Finds links and bracket tokens in a message text, lays the remaining runs out for a width and
 * finds the link under a point. getRichText() and getRichText2() both take their runs from spans()
 * and differ only in colours and size. A RichTextLayout turns each span into one text run and
 * records the rectangles of the link runs. tap() asks the layout for a target and starts
 * openLink() as a detached task. Each span carries the spaced text for layout and the source,
 * which is what a link opens.
 */
#include "app/views/chat/widget/rich_text_util.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include "app/components/text_run_layout.h"
#include "app/desktop/external_browser_fallback.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

// The three patterns are kept exactly as the other clients use them, so that every client agrees on what
// is a link. Without Unicode properties \w means [A-Za-z0-9_].
const QRegularExpression &tokenPattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"re((http|ftp|https)://([\w_-]+(?:(?:\.[\w_-]+)+))([\w.,@?^=%&:/~+#-]*[\w@?^=%&/~+#-])?|\[.{1,4}?\])re"));
    return re;
}

const QRegularExpression &bracketPattern()
{
    static const QRegularExpression re(QStringLiteral(R"re(\[.{1,4}?\])re"));
    return re;
}

const QRegularExpression &linkPattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"re((http|ftp|https)://([\w_-]+(?:(?:\.[\w_-]+)+))([\w.,@?^=%&:/~+#-]*[\w@?^=%&/~+#-])?)re"));
    return re;
}

RichTextSpan plainSpan(const QString &source)
{
    return RichTextSpan{RichTextSpan::Kind::plain, RichTextUtil::getSpaceText(source), source};
}

QColor bodyTextColor(const QWidget *context)
{
    // The theme wins, then the context's palette; the fixed dark grey is for calls with neither.
    if (ThemeManager *theme = ThemeManager::instance())
        return theme->currentTheme().onSurface;
    if (context)
        return context->palette().color(QPalette::WindowText);
    return QColor(0x22, 0x22, 0x22);
}

} // namespace

QString RichText::text() const
{
    QString out;
    for (const RichTextSpan &span : spans)
        out += span.text;
    return out;
}

QString RichText::shownText() const
{
    QString out;
    for (const RichTextSpan &span : spans)
        out += span.source;
    return out;
}

QStringList RichText::links() const
{
    QStringList out;
    for (const RichTextSpan &span : spans) {
        if (span.kind == RichTextSpan::Kind::link)
            out << span.source;
    }
    return out;
}

QColor RichTextUtil::linkColor()
{
    return QColor(0x21, 0x96, 0xF3);
}

QColor RichTextUtil::quoteColor()
{
    return QColor(0x9E, 0x9E, 0x9E);
}

QString RichTextUtil::getSpaceText(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString out;
    // Twice the length is enough: a cluster has at least one unit and gains one.
    out.reserve(text.size() * 2);
    // A character as the reader sees it (a grapheme cluster): a surrogate pair, an emoji with its skin tone
    // or a joined emoji sequence is not split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype previous = 0;
    // Each step gives the end of the next cluster, the end of the text last and then -1, so no
    // tail is left over. "ab" becomes four units: a, U+200B, b, U+200B.
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        out += QStringView(text).mid(previous, at - previous);
        out += kZeroWidthSpace;
        previous = at;
    }
    return out;
}

QList<RichTextSpan> RichTextUtil::spans(const QString &text)
{
    QList<RichTextSpan> out;
    QRegularExpressionMatchIterator it = tokenPattern().globalMatch(text);
    if (!it.hasNext()) {
        // An empty text still yields one empty plain span, whereas a text of bracket tokens alone
        // yields an empty list.
        out << plainSpan(text);
        return out;
    }
    qsizetype cursor = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString piece = match.captured(0);
        const qsizetype start = match.capturedStart(0);
        if (cursor < start)
            out << plainSpan(text.mid(cursor, start - cursor));
        // Moved before the kind is tested, so a dropped bracket token is not picked up again by
        // the next plain piece.
        cursor = match.capturedEnd(0);
        if (bracketPattern().match(piece).hasMatch())
            continue;
        if (linkPattern().match(piece).hasMatch())
            out << RichTextSpan{RichTextSpan::Kind::link, getSpaceText(piece), piece};
    }
    if (cursor < text.size())
        out << plainSpan(text.mid(cursor));
    return out;
}

RichText RichTextUtil::getRichText(const QWidget *context, const QString &text, bool isSelf)
{
    RichText rich;
    rich.spans = spans(text);
    rich.style =
        RichTextStyle{isSelf ? QColor(Qt::white) : bodyTextColor(context), linkColor(), FStyle::fontSize14()};
    return rich;
}

RichText RichTextUtil::getRichText2(const QString &text)
{
    RichText rich;
    rich.spans = spans(text);
    rich.style = RichTextStyle{quoteColor(), linkColor(), FStyle::fontSize12()};
    return rich;
}

QCoro::Task<bool> RichTextUtil::openLink(QString target)
{
    const QUrl url(target);
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    auto launching = ExternalBrowserFallback::launchExternal(url); // docs/coroutines.md
    const bool opened = co_await std::move(launching);
    co_return opened;
}

bool RichTextUtil::tap(const RichTextLayout &layout, const QPointF &point)
{
    const std::optional<QString> target = layout.linkAt(point);
    if (!target)
        return false;
    // openLink() takes its target by value, so the task doesn't depend on the layout staying
    // alive. The answer below means a link was hit, not that it opened.
    startDetached(openLink(*target), "RichTextUtil: open link");
    return true;
}

RichTextLayout::RichTextLayout(const RichText &text, qreal width, const QFont &baseFont) : m_text(text)
{
    QFont font(baseFont);
    // setPixelSize() needs a value above zero, hence the floor of 1; a size of 13.6 becomes 14.
    font.setPixelSize(std::max(1, qRound(text.style.pixelSize)));
    QList<TextRunLayout::Run> runs;
    runs.reserve(text.spans.size());
    // Exactly one run per span, in the same order: the loop below uses a span's index as its run
    // index.
    for (const RichTextSpan &span : text.spans) {
        TextRunLayout::Run run{span.text, {}};
        run.format.setForeground(span.kind == RichTextSpan::Kind::link ? text.style.linkColor
                                                                       : text.style.plainColor);
        runs << run;
    }
    m_layout = TextRunLayout(runs, font, width);
    m_size = m_layout.size();
    for (qsizetype i = 0; i < text.spans.size(); ++i) {
        const RichTextSpan &span = text.spans[i];
        const int start = m_layout.runStart(static_cast<int>(i));
        const int end = m_layout.runEnd(static_cast<int>(i));
        // A link run that covers no characters in the layout gets no tap area.
        if (span.kind != RichTextSpan::Kind::link || start == end)
            continue;
        m_links << LinkArea{span.source, m_layout.rangeRects(start, end)};
    }
}

int RichTextLayout::lineCount() const
{
    return m_layout.lineCount();
}

QList<QTextLayout::FormatRange> RichTextLayout::formats() const
{
    return m_layout.formats();
}

void RichTextLayout::draw(QPainter *painter, const QPointF &topLeft) const
{
    m_layout.draw(painter, topLeft);
}

std::optional<QString> RichTextLayout::linkAt(const QPointF &point) const
{
    // Areas are tried in text order and the first hit wins; a default-constructed layout has none,
    // so it answers nullopt.
    for (const LinkArea &area : m_links) {
        for (const QRectF &rect : area.rects) {
            if (rect.contains(point))
                return area.target;
        }
    }
    return std::nullopt;
}
