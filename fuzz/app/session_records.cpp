// The conversation and message records the client reads from outside: the rows of its conversation cache (a
// file anyone with the user's account can edit, or a damaged disk), the pages of the conversation sync and
// the pages of chat history the service returns. Each goes through the client's own reader inside its real
// caller: SessionCache and SessionVm's restore at sign-in, SessionVm's paged sync over the HTTP pipeline,
// ChatVM's history paging; then the screens show them (conversation rows with their previews, message rows
// laid out by ChatItemType::layout) and what the client keeps is written back through SessionCache and read
// again. The service is the in-process devservice, answering with the input's pages.
//
// An input is lines; the first character says what the rest is:
//   C<payload>   a text row of the signed-in user in the conversation cache file, as stored
//   B<payload>   the same row stored as a blob (a row of another kind than the cache writes)
//   S<body>      the HTTP body of one page of the conversation sync, in the order the sync asks for them
//   H<body>      the HTTP body of one page of chat history; the first answers the chat's opening, the next
//                ones older, newer and surrounding pages in turn
// The signed-in user is "me". The chat opened is the first conversation of the list after the sync, else
// "peer".
#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QRect>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QVariant>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/utils/app_database_io.h"
#include "app/utils/json_util.h"
#include "app/views/chat/chat_history_window.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/list/chat_message_list_model.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_entity.h"
#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_list_model.h"
#include "app/views/message/session_row_delegate.h"
#include "app/views/message/session_vm.h"
#include "devservice/dev_service.h"
#include "fuzz/app/app_fuzz_env.h"
#include "fuzz/fuzz_check.h"

namespace session_records {

const QString kSyncPath = QStringLiteral("io-im/api/cloudMessages/syncConversations");
const QString kHistoryPath = QStringLiteral("io-im/api/cloudMessages/getPage");
// The owner under which the kept conversations are written back and read again.
const QString kRoundTripOwner = QStringLiteral("round-trip");

// Room for a body of a few hundred kilobytes (nesting 100,000 deep and more, large texts); scripts/fuzz gives
// libFuzzer the same bound.
constexpr std::size_t kMaxInputBytes = 384 * 1024;
constexpr int kMaxLines = 32;
constexpr std::array<int, 2> kWidths{420, 40};

struct Input {
    QList<QVariant> cacheRows; // QString or QByteArray
    QList<QByteArray> syncPages;
    QList<QByteArray> historyPages;
};

Input parse(const QByteArray &data)
{
    Input input;
    int lines = 0;
    for (const QByteArray &line : data.split('\n')) {
        if (line.isEmpty())
            continue;
        if (++lines > kMaxLines)
            break;
        const QByteArray rest = line.mid(1);
        switch (line.at(0)) {
        case 'C':
            input.cacheRows.append(QString::fromUtf8(rest));
            break;
        case 'B':
            input.cacheRows.append(rest);
            break;
        case 'S':
            input.syncPages.append(rest);
            break;
        case 'H':
            input.historyPages.append(rest);
            break;
        default:
            break;
        }
    }
    return input;
}

// The cache file as a previous run (or someone else) left it: the schema the cache creates, with these rows.
void writeCacheFile(const QList<QVariant> &rows)
{
    if (rows.isEmpty())
        return;
    const QString path = app_database_io::getAppDatabasePath(QString::fromLatin1(SessionCache::kFileName));
    const QString connection = QStringLiteral("session_records_seed");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        FUZZ_CHECK(db.open());
        QSqlQuery query(db);
        FUZZ_CHECK(query.exec(QString::fromLatin1(SessionCache::kCreateStatement)));
        FUZZ_CHECK(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SessionCache::kSchemaVersion)));
        FUZZ_CHECK(db.transaction());
        FUZZ_CHECK(query.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO conversations (owner, conversation_key, payload) VALUES (?, ?, ?)")));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            query.bindValue(0, app_fuzz::kMe);
            query.bindValue(1, QStringLiteral("row:%1").arg(i));
            query.bindValue(2, rows.at(i));
            FUZZ_CHECK(query.exec());
        }
        FUZZ_CHECK(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

DevService::Reply page(const QByteArray &body)
{
    return DevService::textReply(body, "application/json");
}

// The conversation rows as the messages tab shows them, previews included.
void layOutConversations()
{
    SessionFilterModel sessions(SessionVm::instance());
    SessionRowDelegate delegate;
    const int count = sessions.rowCount();
    FUZZ_CHECK(count == int(SessionVm::instance().sessionList().size()));
    QStyleOptionViewItem option;
    option.font.setPixelSize(15);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = sessions.index(row, 0);
        for (int role = SessionListModel::TitleRole; role <= SessionListModel::IdRole; ++role)
            sessions.data(index, role);
        for (int width : kWidths) {
            option.rect =
                QRect(0, row * SessionRowDelegate::kRowHeight, width, SessionRowDelegate::kRowHeight);
            delegate.layoutRow(option, index);
        }
    }
}

// The open chat's rows as the message list lays them out.
void layOutChat(const ChatMessageListModel &model, const QString &id, int chatType)
{
    const ChatVM::MessageList *records = ChatVM::instance().messageList(id, chatType);
    const int count = records ? int(records->size()) : 0;
    FUZZ_CHECK(model.rowCount() == count);
    QFont font;
    font.setPixelSize(15);
    const ChatRowEnv env = ChatRowEnv::current(font, 1.0);
    ChatListParams params;
    params.showReadMark = true;
    for (int row = 0; row < count; ++row) {
        const ChatRecord *record = model.recordAt(row);
        FUZZ_CHECK(record != nullptr);
        FUZZ_CHECK(record->itemKey == (*records)[std::size_t(count - 1 - row)].itemKey);
        // A kept record is forwarded and quoted as its JSON: that JSON reads back as the same record.
        QString error;
        const std::optional<ChatRecord> again = ChatRecord::fromJson(record->toJson(), &error);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->toJson() == record->toJson());
        for (int width : kWidths)
            ChatItemType::layout(*record, params, env, width);
    }
}

// Pages of history for the open chat, as scrolling asks for them: the opening page, then older, newer and
// surrounding pages around the window's ends and the middle record. A page that fails is a page the screen
// shows as not loaded.
void pageHistory(app_fuzz::Client &client, const QList<QByteArray> &pages)
{
    ChatVM &chat = ChatVM::instance();
    const std::optional<SessionEntity> first =
        SessionVm::instance().sessionList().isEmpty()
            ? std::nullopt
            : std::optional(SessionVm::instance().sessionList().front());
    const QString id = first && !first->idText().isEmpty() ? first->idText() : QStringLiteral("peer");
    const int chatType = first && first->chatType == 2 ? 2 : 0;

    for (const QByteArray &body : pages)
        client.dev().queueReply(kHistoryPath, page(body));
    chat.clearMessageList(id, chatType, false);
    chat.setTargetId(id, chatType);
    ChatMessageListModel model(id, chatType);
    // As the chat screen opens: around the conversation's last message when the list knows it.
    const QString lastFp = first ? first->fp.value_or(QString()) : QString();
    app_fuzz::runCatching(chat.getMessageList(lastFp, lastFp.isEmpty() ? 2 : 1));
    layOutChat(model, id, chatType);
    constexpr std::array<int, 3> kStatuses{2, 3, 1};
    for (qsizetype i = 1; i < pages.size(); ++i) {
        const int status = kStatuses[std::size_t(i - 1) % kStatuses.size()];
        const ChatHistoryWindow *window = chat.historyWindow(id, chatType);
        const ChatVM::MessageList *records = chat.messageList(id, chatType);
        QString anchor;
        if (status == 2 && window)
            anchor = window->oldestFp;
        else if (status == 3 && window)
            anchor = window->newestFp;
        else if (records && !records->empty())
            anchor = (*records)[records->size() / 2].fingerPrintOfProtocal.value_or(QString());
        app_fuzz::runCatching(chat.getMessageList(anchor, status));
        layOutChat(model, id, chatType);
    }
    chat.setTargetId(QString(), 2);
}

// What the list holds now, written through the cache and read back by a second cache on the same file (as
// the next start would): every conversation comes back as it was written.
void roundTripThroughCache()
{
    const QList<SessionEntity> &list = SessionVm::instance().sessionList();
    QHash<QString, Json> expected;
    for (const SessionEntity &record : list) {
        // The reader leaves rows without an id out by design; the list never takes such a record.
        FUZZ_CHECK(!record.idText().trimmed().isEmpty());
        // Of two records with one key the later write is the one kept.
        expected.insert(record.cacheKey(), record.toJson());
    }
    FUZZ_CHECK(app_fuzz::run(SessionVm::instance().cache().write(kRoundTripOwner, list)));
    SessionCache reader;
    const std::optional<QList<SessionEntity>> readBack = app_fuzz::run(reader.read(kRoundTripOwner));
    FUZZ_CHECK(readBack.has_value());
    FUZZ_CHECK(readBack->size() == expected.size());
    for (const SessionEntity &record : *readBack) {
        const auto found = expected.constFind(record.cacheKey());
        FUZZ_CHECK(found != expected.cend());
        FUZZ_CHECK(record.toJson() == *found);
    }
}

void runInput(const QByteArray &data)
{
    const Input input = parse(data);
    app_fuzz::Client client;
    writeCacheFile(input.cacheRows);
    for (const QByteArray &body : input.syncPages)
        client.dev().queueReply(kSyncPath, page(body));

    client.signIn(app_fuzz::kMe, QStringLiteral("Me"));
    app_fuzz::run(SessionVm::instance().restoreForUser(app_fuzz::kMe));
    layOutConversations();
    app_fuzz::run(SessionVm::instance().getNewSessionList(true));
    layOutConversations();
    roundTripThroughCache();
    pageHistory(client, input.historyPages);
}

} // namespace session_records

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    app_fuzz::startProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > session_records::kMaxInputBytes)
        return 0;
    session_records::runInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
