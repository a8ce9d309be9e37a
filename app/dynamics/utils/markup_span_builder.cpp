/*
 * Splits raw post or comment text into spans by feeding one character at a time either to a
 * growing plain run or to the token that is open, and later carries out the tap a span holds. At
 * most one token is open at a time, and it swallows start characters too, so tokens never nest.
 * The tap data is fixed when a token closes; running it needs only that data and a widget.
 */
#include "app/dynamics/utils/markup_span_builder.h"

#include "app/dynamics/utils/markup_tokens.h"
#include "app/dynamics/views/dynamic_topic_detail_view.h"
#include "app/router/login_router.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/router/friend_info_router.h"

std::unique_ptr<markup_token::SpecialText>
MySpecialTextSpanBuilder::createSpecialText(const QString &flag, const SpecialTextStyle &style, int index)
{
    if (flag.endsWith(QLatin1Char('@')))
        return std::make_unique<markup_token::AtText>(style, index);
    if (flag.endsWith(QLatin1Char('#')))
        return std::make_unique<markup_token::TopicText>(style, index);
    if (flag.endsWith(markup_token::kReplyStart))
        return std::make_unique<markup_token::ReplyText>(style, index);
    if (flag.endsWith(markup_token::kEmojiStart))
        return std::make_unique<markup_token::EmojiText>(style, index);
    return nullptr;
}

QList<SpecialTextSpan> MySpecialTextSpanBuilder::build(const QString &raw, const SpecialTextStyle &style)
{
    QList<SpecialTextSpan> spans;
    const auto addPlain = [&](int from, int to) {
        // A token at the very start, or right behind another one, leaves an empty run, which gets
        // no span.
        if (from >= to)
            return;
        SpecialTextSpan span;
        span.rawStart = from;
        span.rawLength = to - from;
        span.actualText = raw.mid(from, to - from);
        span.shownText = span.actualText;
        span.color = style.color;
        span.size = style.size;
        spans << span;
    };

    std::unique_ptr<markup_token::SpecialText> open;
    QString pending;
    int pendingStart = 0;
    const int length = static_cast<int>(raw.size());
    for (int i = 0; i < length; ++i) {
        const QChar c = raw.at(i);
        if (open) {
            open->appendContent(c);
            if (open->isEnd()) {
                spans << open->finishText();
                open.reset();
                // The next plain run starts behind the end character. In "a@b c" the token covers
                // 1 to 3, so pendingStart becomes 4 and "c" is the last plain span.
                pendingStart = i + 1;
            }
            continue;
        }
        pending += c;
        if (auto token = createSpecialText(pending, style, i)) {
            addPlain(pendingStart, i);
            open = std::move(token);
            pending.clear();
        }
    }
    // A token still open at the end is plain text, start character included.
    addPlain(open ? open->start() : pendingStart, length);
    return spans;
}

bool MySpecialTextSpanBuilder::onTap(const SpecialTextSpan &span) const
{
    if (!span.tap)
        return false;
    // The result of runTap is dropped: a mention that did not decode still counts as having taken
    // the tap.
    runTap(m_context, *span.tap);
    return true;
}

bool MySpecialTextSpanBuilder::runTap(QWidget *context, const SpecialTextTap &tap)
{
    // Stopping for sign-in counts as a handled tap. The test comes before the action, so a mention
    // without a decodable object asks for sign-in too and only then does nothing.
    if (tap.needsSignIn && !LoginRouter::ensureSignedIn(context))
        return true;
    switch (tap.action) {
    case SpecialTextTap::Action::none:
        return false;
    case SpecialTextTap::Action::profile:
        startDetached(FriendInfoRouter::goToFriendInfo(context, tap.userId), "markup: open profile");
        return true;
    case SpecialTextTap::Action::topic:
        startDetached(RouterManager::navigateTo(
                          context, new DynamicTopicDetailView(tap.topicName, tap.topicId, tap.topicType)),
                      "markup: open topic");
        return true;
    }
    return false;
}
