#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The style a marked-up text is shown in. `size` is one of the app's text sizes (10 to 20); the user's font
// offset is added when the text is laid out, so the text follows a change of it.
struct SpecialTextStyle {
    QColor color = QColor(0, 0, 0, 222); // black at 87 %
    int size = 16;
    // The sizes are pixels as given: the user's font offset does not scale this text.
    bool fixedSize = false;

    bool operator==(const SpecialTextStyle &) const = default;
};

// What a tap on a token does, worked out from the token when it is built. A mention or topic asks for a
// signed-in user first; a reply marker does not.
struct SpecialTextTap {
    enum class Action { none, profile, topic };

    bool needsSignIn = false;
    Action action = Action::none;
    QString userId;
    QString topicName;
    QString topicId;
    QString topicType;

    bool operator==(const SpecialTextTap &) const = default;
};

// One run of a marked-up text: plain text or one token, with where it lies in the raw text and how it shows.
struct SpecialTextSpan {
    enum class Kind { plain, mention, topic, reply, emoji };

    Kind kind = Kind::plain;
    // In UTF-16 code units of the raw text, zero-width spaces included.
    int rawStart = 0;
    int rawLength = 0;
    // A token: its full text without zero-width spaces. Plain text: the raw run.
    QString actualText;
    // What the reader sees (always plain text, never interpreted as markup or HTML).
    QString shownText;
    QColor color;
    int size = 16;
    // A token whose object decoded and shows in its own style.
    bool decoded = false;
    // Mention, topic and reply marker spans are tappable (even when they failed to decode); plain text and
    // emoji tokens are not.
    std::optional<SpecialTextTap> tap;

    int rawEnd() const { return rawStart + rawLength; }
    bool isToken() const { return kind != Kind::plain; }

    bool operator==(const SpecialTextSpan &) const = default;
};
