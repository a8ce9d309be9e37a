/*
 * Turns a closed markup token into the span shown to the reader and the tap it triggers. Each
 * finishText starts from baseSpan, which shows the token as written; mentions, topics and reply
 * markers replace that text once their object decodes, so broken input stays visible. The tap is
 * worked out separately from the same actual text, which is why showing and tapping can succeed
 * independently. Objects pass the limits in decodeObject before the JSON reader sees them.
 */
#include "app/dynamics/utils/markup_tokens.h"

#include "app/utils/json_util.h"

#include <optional>

namespace markup_token {

namespace {

// A token's object is a small flat record. Anything far bigger or nested deeper is no token of the editors
// and is not handed to the JSON reader at all.
constexpr qsizetype kMaxObjectLength = 16 * 1024;
constexpr int kMaxNesting = 8;

// Scans once without recursion and counts open brackets outside strings only, so a name such as
// "[[[" adds no depth. Eight levels pass; the ninth opening bracket ends the scan.
bool nestsTooDeep(QStringView text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const QChar c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and a brace behind it is still not counted.
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            if (++depth > kMaxNesting)
                return true;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        }
    }
    return false;
}

// The JSON object in `text`; none for anything else (never throws).
std::optional<Json> decodeObject(QStringView text)
{
    if (text.size() > kMaxObjectLength || nestsTooDeep(text))
        return std::nullopt;
    std::optional<Json> parsed = json_util::parse(text.toString());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

// The characters between the first and the last one.
QStringView tokenObjectText(const QString &text)
{
    // The result is a view into the given string, which has to outlive it. A text under two
    // characters has nothing between its ends and gives an empty view.
    return text.size() < 2 ? QStringView() : QStringView(text).mid(1, text.size() - 2);
}

QString withoutZeroWidthSpaces(QString text)
{
    text.remove(kZeroWidthSpace);
    return text;
}

std::optional<QString> tokenTextValue(const Json &object, const char *key)
{
    const json_util::Strict<QString> read = json_util::strictText(object, key);
    if (!read.ok() || !read.present())
        return std::nullopt;
    return read.value;
}

// "userId" as text: a number gives its digits, anything else missing the empty text.
QString userIdOf(const Json &object)
{
    return json_util::idText(object, "userId");
}

} // namespace

SpecialText::SpecialText(QChar startFlag, QChar endFlag, SpecialTextStyle style, int start)
    : m_startFlag(startFlag), m_endFlag(endFlag), m_style(style), m_start(start)
{
}

SpecialTextSpan SpecialText::baseSpan(SpecialTextSpan::Kind kind) const
{
    SpecialTextSpan span;
    span.kind = kind;
    span.rawStart = m_start;
    // m_content does not hold the start character, hence the 1. This length counts zero-width
    // spaces while actualText drops them, so positions in the raw text must come from here and not
    // from the size of actualText.
    span.rawLength = static_cast<int>(1 + m_content.size());
    span.actualText = withoutZeroWidthSpaces(toString());
    span.shownText = span.actualText;
    span.color = m_style.color;
    span.size = m_style.size;
    return span;
}

SpecialTextSpan AtText::finishText() const
{
    SpecialTextSpan span = baseSpan(SpecialTextSpan::Kind::mention);
    if (const auto object = decodeObject(tokenObjectText(span.actualText))) {
        if (const auto name = tokenTextValue(*object, "name")) {
            span.shownText = QLatin1Char('@') + *name + QLatin1Char(' ');
            span.color = QColor::fromRgba(kLinkColor);
            span.decoded = true;
        }
    }
    span.tap = mentionTap(span.actualText);
    return span;
}

SpecialTextSpan TopicText::finishText() const
{
    SpecialTextSpan span = baseSpan(SpecialTextSpan::Kind::topic);
    // Shown from after the last "#": a name holding "#" shows the token plainly (its tap still works).
    const QString &full = span.actualText;
    const qsizetype from = full.lastIndexOf(QLatin1Char('#')) + 1;
    // The 1 taken off is the closing space. For #{"name":"a"} and its space the size is 14, from
    // is 1 and length is 12; a bare "#" and space gives 0 and skips decoding.
    const qsizetype length = full.size() - 1 - from;
    if (length > 0) {
        if (const auto object = decodeObject(QStringView(full).mid(from, length))) {
            if (const auto name = tokenTextValue(*object, "name")) {
                span.shownText = QLatin1Char('#') + *name + QLatin1Char(' ');
                span.color = QColor::fromRgba(kLinkColor);
                span.decoded = true;
            }
        }
    }
    span.tap = topicTap(span.actualText);
    return span;
}

SpecialTextSpan ReplyText::finishText() const
{
    SpecialTextSpan span = baseSpan(SpecialTextSpan::Kind::reply);
    // Set before decoding, so a marker whose object does not decode keeps the reply colour and
    // size.
    span.color = QColor::fromRgba(kReplyColor);
    span.size = kReplySize;
    if (const auto object = decodeObject(tokenObjectText(span.actualText))) {
        if (const auto name = tokenTextValue(*object, "name")) {
            span.shownText = *name;
            span.decoded = true;
        }
    }
    span.tap = replyTap(span.actualText);
    return span;
}

SpecialTextSpan EmojiText::finishText() const
{
    SpecialTextSpan span = baseSpan(SpecialTextSpan::Kind::emoji);
    // Unlike actualText, the shown text keeps zero-width spaces.
    span.shownText = toString();
    span.decoded = true;
    return span;
}

SpecialTextTap mentionTap(const QString &actualText)
{
    SpecialTextTap tap;
    tap.needsSignIn = true;
    if (const auto object = decodeObject(tokenObjectText(actualText))) {
        // Any decoded object is enough for the profile action, even one that yields an empty
        // userId. If decoding fails, the action stays none while needsSignIn remains true.
        tap.action = SpecialTextTap::Action::profile;
        tap.userId = userIdOf(*object);
    }
    return tap;
}

SpecialTextTap topicTap(const QString &actualText)
{
    SpecialTextTap tap;
    tap.needsSignIn = true;
    const auto object = decodeObject(tokenObjectText(actualText));
    if (!object)
        return tap;
    const auto name = json_util::strictText(*object, "name");
    const auto id = json_util::strictText(*object, "id");
    const auto type = json_util::strictText(*object, "type");
    // Name and id are required, while a missing type falls back to "1" below. Stopping here leaves
    // a tap that asks for sign-in but has no action.
    if (!name.present() || !id.present() || !type.ok())
        return tap;
    tap.action = SpecialTextTap::Action::topic;
    tap.topicName = *name.value;
    tap.topicId = *id.value;
    tap.topicType = type.valueOr(QStringLiteral("1"));
    return tap;
}

SpecialTextTap replyTap(const QString &actualText)
{
    SpecialTextTap tap;
    if (const auto object = decodeObject(tokenObjectText(actualText))) {
        tap.action = SpecialTextTap::Action::profile;
        tap.userId = userIdOf(*object);
    }
    return tap;
}

} // namespace markup_token
