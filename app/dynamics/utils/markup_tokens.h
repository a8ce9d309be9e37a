#pragma once

#include <QString>

#include "app/dynamics/utils/markup_span.h"

// The four tokens of the markup of post bodies and comments, as the span builder collects them: each starts
// at a start character, takes every following character and ends as soon as what it took ends with its end
// character. Named in a namespace of their own: the app's emoji painter is another EmojiText.
namespace markup_token {

inline constexpr QChar kZeroWidthSpace(0x200B);
inline constexpr QChar kReplyStart(0x27EC);
inline constexpr QChar kReplyEnd(0x27ED);
inline constexpr QChar kEmojiStart(0x300E);
inline constexpr QChar kEmojiEnd(0x300F);

// Token colours.
inline constexpr QRgb kLinkColor = 0xFF234369;
inline constexpr QRgb kReplyColor = 0xFFADADAD;
inline constexpr int kReplySize = 14;

class SpecialText {
public:
    SpecialText(QChar startFlag, QChar endFlag, SpecialTextStyle style, int start);
    virtual ~SpecialText() = default;

    void appendContent(QChar c) { m_content += c; }
    // The collected characters end with the end character.
    bool isEnd() const { return m_content.endsWith(m_endFlag); }
    // The start character and everything collected, zero-width spaces included.
    QString toString() const { return m_startFlag + m_content; }
    int start() const { return m_start; }
    // The span of a closed token.
    virtual SpecialTextSpan finishText() const = 0;

protected:
    // A span over the whole token with its actual text; the kind's finishText fills in the rest.
    SpecialTextSpan baseSpan(SpecialTextSpan::Kind kind) const;

    QChar m_startFlag;
    QChar m_endFlag;
    SpecialTextStyle m_style;
    int m_start = 0;
    QString m_content;
};

class AtText : public SpecialText {
public:
    AtText(SpecialTextStyle style, int start) : SpecialText(QLatin1Char('@'), QLatin1Char(' '), style, start)
    {
    }
    SpecialTextSpan finishText() const override;
};

class TopicText : public SpecialText {
public:
    TopicText(SpecialTextStyle style, int start)
        : SpecialText(QLatin1Char('#'), QLatin1Char(' '), style, start)
    {
    }
    SpecialTextSpan finishText() const override;
};

class ReplyText : public SpecialText {
public:
    ReplyText(SpecialTextStyle style, int start) : SpecialText(kReplyStart, kReplyEnd, style, start) {}
    SpecialTextSpan finishText() const override;
};

class EmojiText : public SpecialText {
public:
    EmojiText(SpecialTextStyle style, int start) : SpecialText(kEmojiStart, kEmojiEnd, style, start) {}
    SpecialTextSpan finishText() const override;
};

// The tap of a mention, topic or reply marker, worked out from the token's actual text (what the taps of
// the three kinds decode). Exposed for the editors, which keep tokens as atomic pieces.
SpecialTextTap mentionTap(const QString &actualText);
SpecialTextTap topicTap(const QString &actualText);
SpecialTextTap replyTap(const QString &actualText);

} // namespace markup_token
