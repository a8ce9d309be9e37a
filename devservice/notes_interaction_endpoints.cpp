/*
 * Turns likes, comments and mentions into notices for the user they concern, and serves those
 * notices back in pages with unread counts. The three event handlers, likeToggled, posted and
 * commented, all add through noteInteraction, which appends to m_interactions, calls flush and
 * then pushes a short signal to the receiver. Every notice takes a rising sequence number, and
 * m_readUpTo keeps, per user and kind, the highest number already read, so "unread" is a
 * comparison and not a flag on the notice. interactionRoute moves that mark when the first page is
 * fetched. interactionsJson and loadInteractions carry the notices, the marks and the next number
 * to and from the store.
 */
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

#include "app/utils/json_util.h"
#include "devservice/account_endpoints.h"
#include "devservice/message_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/notes_params.h"
#include "devservice/page_window.h"

namespace {

using notes_params::notesInteger;
using notes_params::notesOk;
using notes_params::notesParam;
using notes_params::notesRefused;

constexpr std::int64_t kInteractionNotice = 65;

// A value's text form: a text as it is, a number as its digits, "" for none.
QString notesTextForm(const Json &record, const char *key)
{
    // A missing key and a null both end as an empty text, which noteInteraction turns into a null
    // field.
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return {};
    // A string is taken out directly because dumping it would keep its JSON quotes; this way 2 and
    // "2" both give the text 2.
    return it->is_string() ? QString::fromStdString(it->get_ref<const std::string &>())
                           : json_util::dump(*it);
}

// The post's media as one comma-separated text.
QString notesMediaText(const Json &post)
{
    const auto it = post.find("fileUrls");
    if (it == post.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string &>());
    // Entries that are not strings are skipped, so ["a.png", 5, "b.png"] gives "a.png,b.png"; a
    // value that is neither text nor array gives an empty text.
    QStringList urls;
    if (it->is_array()) {
        for (const Json &url : *it) {
            if (url.is_string())
                urls << QString::fromStdString(url.get_ref<const std::string &>());
        }
    }
    return urls.join(QLatin1Char(','));
}

// The users a text mentions: the userId of each "@{...}" object in it.
QStringList notesMentionedUsers(const QString &text)
{
    // The braces may not nest: an object holding another object is not matched. The pattern is
    // static so that it is built once.
    static const QRegularExpression mention(QStringLiteral("@(\\{[^{}]*\\})"));
    QStringList users;
    for (auto it = mention.globalMatch(text); it.hasNext();) {
        // Braces after an "@" can be ordinary writing, so a piece that does not parse as a JSON
        // object is passed over and the scan goes on.
        const auto object = json_util::parse(it.next().captured(1));
        if (!object || !object->is_object())
            continue;
        const QString uid = json_util::idText(*object, "userId");
        // A user named twice in one text is listed once and so gets one notice for it.
        if (!uid.isEmpty() && !users.contains(uid))
            users << uid;
    }
    return users;
}

std::int64_t notesCommentIdOf(const Json &comment)
{
    return json_util::integer(comment, "id");
}

} // namespace

// Builds the record that the list routes later return as it stands, stores it and signals the
// owner. The comment is a null Json when the event concerns the post itself; likeType is set for
// likes and empty for the other kinds.
void NotesEndpoints::noteInteraction(const QString &owner, const QString &kind, const QString &actor,
                                     const StoredPost &post, const Json &comment,
                                     std::optional<std::int64_t> likeType)
{
    // Acting on one's own post or comment, or on one without a known owner, leaves no record and
    // sends nothing. The callers rely on this and do not check it themselves.
    if (owner.isEmpty() || owner == actor)
        return;
    // An actor without a user record still produces a notice: the empty object stands for the
    // profile, and the nickname is then looked up in the account.
    Json profile = m_dev.userRecord(actor).value_or(Json::object());
    QString nickname = json_util::text(profile, "nickname");
    if (nickname.isEmpty()) {
        if (const auto account = AccountEndpoints::of(m_dev).account(actor))
            nickname = account->nickname;
    }
    const bool withComment = comment.is_object();
    // The record is a snapshot: title, content, nickname and avatar are copied now, so later
    // changes to the post or the profile do not show in notices already made. Fields with no value
    // are set to null and not left out.
    Json r = Json::object();
    r["postId"] = post.id;
    r["commentId"] = withComment ? Json(notesCommentIdOf(comment)) : Json(nullptr);
    r["commentContent"] = withComment ? Json(json_util::text(comment, "content")) : Json(nullptr);
    r["commentImage"] = withComment ? comment.value("images", Json(nullptr)) : Json(nullptr);
    // The presence of postType decides, not its value: {"postType": null, "type": 2} gives a null
    // postType, and type is read only when the postType key is absent.
    const QString type = post.post.contains("postType") ? notesTextForm(post.post, "postType")
                                                        : notesTextForm(post.post, "type");
    r["postType"] = type.isEmpty() ? Json(nullptr) : Json(type);
    r["postTitle"] = post.post.value("title", Json(nullptr));
    r["postImage"] = notesMediaText(post.post);
    r["postContent"] = post.post.value("content", Json(nullptr));
    r["userId"] = actor;
    r["userNickName"] = nickname;
    r["userAvatar"] = json_util::text(profile, "userAvatarFileName");
    r["createTime"] = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    r["gender"] = nullptr;
    r["parentCommentVo"] = nullptr;
    r["timeDiffStr"] = nullptr;
    r["likeType"] = likeType ? Json(*likeType) : Json(nullptr);
    Interaction notice;
    // Numbers are handed out in the order of appending, so the list stays sorted by seq. The read
    // marks and the newest-first pages depend on that.
    notice.seq = m_nextInteraction++;
    notice.owner = owner;
    notice.kind = kind;
    notice.actor = actor;
    notice.commentId = withComment ? notesCommentIdOf(comment) : 0;
    notice.record = std::move(r);
    m_interactions << notice;
    flush();
    // Sent last, when the notice is already in the list, so a client that reacts by fetching its
    // page finds it. The signal carries an empty object; the content comes from interactionRoute.
    MessageEndpoints::of(m_dev).sendNotice(owner, kInteractionNotice, QStringLiteral("{}"));
}

// Call this after the like itself has been switched: the direction is not passed in but read from
// the current state. An id that matches no post or comment is ignored.
void NotesEndpoints::likeToggled(bool post, std::int64_t id, const QString &uid)
{
    const StoredPost *stored = nullptr;
    Json comment;
    if (post) {
        stored = find(id);
    } else {
        // Comments are kept in lists keyed by post id, so a comment is found by searching the
        // lists, and the key of the list that holds it leads to its post. The loop ends once
        // stored is set.
        for (auto it = m_comments.cbegin(); it != m_comments.cend() && !stored; ++it) {
            for (const Json &c : it.value()) {
                if (notesCommentIdOf(c) == id) {
                    stored = find(it.key());
                    comment = c;
                    break;
                }
            }
        }
    }
    if (!stored)
        return;
    const bool liked = post ? likes(id, uid) : likesComment(id, uid);
    // 1 marks a like of a post and 2 a like of a comment. The value is saved in the record, and
    // the removal below uses it to tell the two apart.
    const std::int64_t likeType = post ? 1 : 2;
    if (!liked) {
        // Taking a like back withdraws its notice. A comment's like also carries the postId, so
        // without the likeType test, unliking post 7 would also drop the same user's likes of
        // comments under post 7. The freed seq is not used again: a repeated like gets a higher
        // number and counts as unread once more.
        m_interactions.removeIf([&](const Interaction &n) {
            return n.kind == QLatin1String("likes") && n.actor == uid &&
                   json_util::integer(n.record, "postId") == stored->id &&
                   json_util::integer(n.record, "likeType") == likeType && (post || n.commentId == id);
        });
        flush();
        return;
    }
    // The notice goes to whoever wrote the liked thing: the post's author, or the comment's writer
    // even under someone else's post.
    const QString owner = post ? stored->author : json_util::idText(comment, "userId");
    noteInteraction(owner, QStringLiteral("likes"), uid, *stored, post ? Json() : comment, likeType);
}

void NotesEndpoints::posted(const StoredPost &post)
{
    // The author's own name in their post is no news to them: noteInteraction skips it.
    for (const QString &mentioned : notesMentionedUsers(json_util::text(post.post, "content")))
        noteInteraction(mentioned, QStringLiteral("point"), post.author, post, Json(), std::nullopt);
}

void NotesEndpoints::commented(std::int64_t postId, const Json &comment, const QString &uid)
{
    const StoredPost *stored = find(postId);
    if (!stored)
        return;
    // The author is told of the comment and the mentioned users of the mention. These are separate
    // kinds, so an author who is also mentioned receives one notice of each.
    noteInteraction(stored->author, QStringLiteral("comment"), uid, *stored, comment, std::nullopt);
    for (const QString &mentioned : notesMentionedUsers(json_util::text(comment, "content")))
        noteInteraction(mentioned, QStringLiteral("point"), uid, *stored, comment, std::nullopt);
}

Json NotesEndpoints::unreadCounts(const QString &uid) const
{
    Json counts = Json::object();
    for (const char *kind : {"comment", "point", "likes"}) {
        // With no mark yet the value is 0, and since numbering starts at 1, every notice counts.
        // With notices 3, 5 and 8 and the mark at 5, one is unread.
        const std::int64_t read = m_readUpTo.value(uid).value(QLatin1String(kind), 0);
        const auto unread =
            std::count_if(m_interactions.begin(), m_interactions.end(), [&](const Interaction &n) {
                return n.owner == uid && n.kind == QLatin1String(kind) && n.seq > read;
            });
        // The counts go out as texts, "1" and not 1.
        counts[kind] = std::to_string(unread);
    }
    return counts;
}

// Serves the three list paths; an empty result means the path is none of them. Fetching is not
// read-only, as page one also moves the caller's read mark.
std::optional<DevService::Reply> NotesEndpoints::interactionRoute(const QString &path, const Json &params,
                                                                  const QString &uid)
{
    QString kind;
    if (path == QLatin1String("io-note/api/post/getLikesRecordPageList"))
        kind = QStringLiteral("likes");
    else if (path == QLatin1String("io-note/api/post/getReceiveCommentPageList"))
        kind = QStringLiteral("comment");
    else if (path == QLatin1String("io-note/api/post/getPointMePageList"))
        kind = QStringLiteral("point");
    else
        return std::nullopt;
    // The notices are the caller's own: nobody reads another user's.
    if (uid.isEmpty() || notesParam(params, "userId") != uid)
        return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
    const auto window = devservice_page::pageOf(params, {.largestSize = 100});
    if (!window)
        return notes_params::notesBadPage();
    // These pointers lead into m_interactions, so the list must not change until the page has been
    // copied out.
    QList<const Interaction *> mine;
    // The maximum is taken over all of the caller's notices of this kind, not just those on the
    // requested page.
    std::int64_t newest = 0;
    for (const Interaction &n : m_interactions) {
        if (n.owner == uid && n.kind == kind) {
            mine << &n;
            newest = std::max(newest, n.seq);
        }
    }
    std::reverse(mine.begin(), mine.end());
    Json list = Json::array();
    for (std::int64_t i = window->first(); i < window->end(mine.size()); ++i)
        list.push_back(mine[qsizetype(i)]->record);
    // Opening page one marks the whole kind as read, including notices on later pages: with the
    // mark at 5 and the newest at 8, it becomes 8. Later pages leave it alone, and nothing is
    // flushed when the mark would not rise.
    if (window->no == 1 && newest > m_readUpTo.value(uid).value(kind, 0)) {
        m_readUpTo[uid][kind] = newest;
        flush();
    }
    return notesOk(list);
}

Json NotesEndpoints::interactionsJson() const
{
    Json notices = Json::array();
    for (const Interaction &n : m_interactions) {
        notices.push_back(Json{{"seq", n.seq},
                               {"owner", n.owner},
                               {"kind", n.kind},
                               {"actor", n.actor},
                               {"commentId", n.commentId},
                               {"record", n.record}});
    }
    // The marks are nested by user and then by kind, the shape loadInteractions expects.
    Json read = Json::object();
    for (auto owner = m_readUpTo.cbegin(); owner != m_readUpTo.cend(); ++owner) {
        Json kinds = Json::object();
        for (auto kind = owner.value().cbegin(); kind != owner.value().cend(); ++kind)
            kinds[kind.key().toStdString()] = kind.value();
        read[owner.key().toStdString()] = std::move(kinds);
    }
    // The next number is stored too, because the highest notices may have been withdrawn and their
    // numbers could not be worked out from the list.
    return Json{{"next", m_nextInteraction}, {"notices", std::move(notices)}, {"readUpTo", std::move(read)}};
}

// Reads what interactionsJson wrote. Everything is checked and built in local variables first, so
// a false result leaves the current notices, marks and counter untouched.
bool NotesEndpoints::loadInteractions(const Json &store)
{
    // A store written before the notices were kept has none.
    if (store.is_null()) {
        m_interactions.clear();
        m_readUpTo.clear();
        m_nextInteraction = 1;
        return true;
    }
    const auto notices = store.find("notices");
    const auto read = store.find("readUpTo");
    if (!store.is_object() || notices == store.end() || !notices->is_array() || read == store.end() ||
        !read->is_object())
        return false;
    QList<Interaction> loaded;
    // Starts at 1 or higher and is raised past each loaded seq below: a stored next of 4 with a
    // notice numbered 9 gives 10, so no number is handed out twice.
    std::int64_t next = std::max<std::int64_t>(1, json_util::integer(store, "next", 1));
    for (const Json &n : *notices) {
        const auto seq = json_util::strictInteger(n, "seq");
        const auto owner = json_util::strictText(n, "owner");
        const auto kind = json_util::strictText(n, "kind");
        const auto actor = json_util::strictText(n, "actor");
        // One bad entry refuses the whole store. commentId is not among the required fields and is
        // read leniently.
        if (!seq.present() || !owner.present() || !kind.present() || !actor.present() ||
            !n.contains("record") || !n.at("record").is_object())
            return false;
        Interaction notice;
        notice.seq = *seq.value;
        notice.owner = *owner.value;
        notice.kind = *kind.value;
        notice.actor = *actor.value;
        notice.commentId = json_util::integer(n, "commentId");
        notice.record = n.at("record");
        next = std::max(next, notice.seq + 1);
        loaded << std::move(notice);
    }
    QHash<QString, QHash<QString, std::int64_t>> readUpTo;
    for (auto owner = read->begin(); owner != read->end(); ++owner) {
        if (!owner->is_object())
            return false;
        for (auto kind = owner->begin(); kind != owner->end(); ++kind) {
            // A mark must be a JSON integer; 3.0 or "3" refuses the store.
            if (!kind->is_number_integer())
                return false;
            readUpTo[QString::fromStdString(owner.key())][QString::fromStdString(kind.key())] =
                kind->get<std::int64_t>();
        }
    }
    m_interactions = std::move(loaded);
    m_readUpTo = std::move(readUpTo);
    m_nextInteraction = next;
    return true;
}
