#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/http/base_response.h"
#include "app/views/chat/chat_history_window.h"
#include "app/views/chat/entity/chat_record.h"

class AudioPlaybackService;

// The messages of every conversation opened or written to since the process started (the client keeps
// no message database), newest first, with the paging window of each; the open conversation's id and
// chat type; the black-list flags of the open one-to-one chat. Process-wide.
//
// A conversation is its chat type (0 one-to-one, 2 group) and its id: a group and a user may share an
// id, so every list, window, saved search list and signal names both.
//
// Listeners: `changed()` follows the store's notify rules (a chat screen is attached and the change
// concerns what it shows). The finer signals describe every change of a conversation's live list, so a
// list model can follow it row by row and never resets for one message:
//   newestMessageAdded   one record at row 0
//   recordsInserted      a contiguous block (a page at the newest or the oldest end)
//   listReset            the list changed shape in a way rows cannot describe (an interleaved page, a
//                        restored search list, deleted records put back)
//   recordChanged        one row's content
//   recordsRemoved       rows (positions before the removal, ascending)
//   cleared              the list is empty and its window new
// Each signal names the conversation by its id and chat type.
class ChatVM : public QObject {
    Q_OBJECT
public:
    using MessageList = std::deque<ChatRecord>;
    // One page of history: (conversation id, chat type, anchor fingerprint, queryStatus). The reply's data
    // is {"records": [...]} as plain JSON.
    using HistoryLoader = std::function<QCoro::Task<BaseResponse>(QString targetId, int chatType,
                                                                  QString fingerprint, int queryStatus)>;
    // Sends a read receipt (toUid for a one-to-one chat, groupId for a group); answers whether a frame left.
    using ReadReceiptSender = std::function<bool(const QString &toUid, const QString &groupId)>;

    static ChatVM &instance();

    // The page loader; an empty function restores the default (ApiChat::loadChatList).
    void setHistoryLoader(HistoryLoader loader);
    static HistoryLoader defaultHistoryLoader();
    // The read receipt; an empty function restores the default (MessageHelp::sendReadMessage).
    void setReadReceiptSender(ReadReceiptSender sender);

    // A chat screen's message list counts as a listener while it holds an attachment; receipts and
    // notices depend on it, not on raw signal connections (which other observers may make freely).
    class Attachment {
    public:
        Attachment() = default;
        ~Attachment() { release(); }
        Attachment(Attachment &&other) noexcept : m_vm(other.m_vm) { other.m_vm = nullptr; }
        Attachment &operator=(Attachment &&other) noexcept;
        Attachment(const Attachment &) = delete;
        Attachment &operator=(const Attachment &) = delete;
        void release();
        bool isAttached() const { return m_vm != nullptr; }

    private:
        friend class ChatVM;
        explicit Attachment(ChatVM *vm) : m_vm(vm) {}
        ChatVM *m_vm = nullptr;
    };
    [[nodiscard]] Attachment attach();
    int listenerCount() const { return m_listeners; }
    bool hasListeners() const { return m_listeners > 0; }

    // The audio players of voice messages, by message fingerprint; a null value is a message whose player
    // is gone. The app root stops them all when it goes to the background.
    QHash<QString, QPointer<AudioPlaybackService>> voicePlayers;

    // Stops every voice player still alive.
    void stopVoicePlayers();

    // After the IM link came up: fetches what the open conversation missed while it was down, the pages
    // newer than its newest message the service holds (not awaited), repeated while full pages come back
    // (at most kMaxCatchUpPages). Nothing when it holds no such message (its first page brings the newest).
    // When a page of it is under way, the catch-up follows that page.
    void reAddMessage();
    static constexpr int kMaxCatchUpPages = 50;
    // The IM link went down: the open conversation's catch-up will start at the newest message it holds now.
    // What arrives on the next link before the catch-up runs is newer than the gap and must not hide it.
    void linkLost();

    bool hasOpenConversationMessages() const;

    // Log-out and account switch: every loaded conversation, paging window and saved search list goes, the
    // open conversation and its black-list flags too (each list reports `cleared`), so the next account
    // sees nothing of this one. Pages still under way are dropped when they answer.
    void clearAll();

    // The conversation on screen: its id (empty when none) and chat type (0 one-to-one, 2 group). Stored
    // without a notice; leaving a chat sets an empty id and chat type 2, which also clears both black-list
    // flags.
    QString targetId() const { return m_targetId; }
    int targetChatType() const { return m_targetChatType; }
    void setTargetId(const QString &id, int chatType);
    bool blockedByMe() const { return m_blockedByMe; }
    bool blockedByPeer() const { return m_blockedByPeer; }

    // The loaded messages of conversation (`id`, `chatType`), newest first; null when it has no list.
    const MessageList *messageList(const QString &id, int chatType) const;
    // The paging window of conversation (`id`, `chatType`); null when it has none.
    const ChatHistoryWindow *historyWindow(const QString &id, int chatType) const;

    // Forgets the loaded messages of conversation (`id`, `chatType`) (it gets an empty list and a new
    // window, so a page still under way for it is dropped); notifies when asked and a screen is attached.
    void clearMessageList(const QString &id, int chatType, bool notify);
    // The last screen of conversation (`id`, `chatType`) closed: its loaded messages and paging window go
    // (the list reports `cleared`), so a closed chat holds no memory; a page still under way for it is
    // dropped when it answers. Opening the chat again loads it from the service as every opening does.
    void releaseMessageList(const QString &id, int chatType);
    // Loads one page of the open conversation around (1), before (2) or after (3) `fingerprint`; true when a
    // page was accepted. False at once while the conversation has a page under way, and for a page that
    // comes back after the open conversation changed or was cleared, or with a failed status. A transport
    // error or an unreadable page reaches the caller.
    QCoro::Task<bool> getMessageList(QString fingerprint, int queryStatus);
    // The next older (2) or newer (3) page of the open conversation, unless that end was reached.
    QCoro::Task<void> loadHistoryPage(int queryStatus);

    // A conversation read far back holds a bounded window of records: the newest kNewestKept (where live
    // messages arrive) and at most windowCapacity() more around the end being paged. An older page that
    // overflows it drops the window's newest records below the kept ones (a newer page can fetch them
    // again: the window's newest end moves and is no longer the conversation's newest); a newer page drops
    // the oldest records (an older page fetches them again).
    static constexpr int kNewestKept = 20;
    static constexpr int kWindowCapacity = 400;
    int windowCapacity() const { return m_windowCapacity; }
    void setWindowCapacity(int records);

    // Stores a sent or received message at the top of conversation (`id`, `chatType`) (and of its saved
    // search lists), unless it is there already. For the conversation on screen it notifies and, when
    // another user sent it and the chat is visible, sends a read receipt.
    void addMessage(ChatRecord record, const QString &id, int chatType);

    // Removes a revoked message from conversation (`id`, `chatType`) and marks the replies that quote it.
    QCoro::Task<void> revokeMessage(QString id, int chatType, QString fingerprint);
    // Deletes messages of the open conversation on the service; they leave the list at once and come back
    // in place when the service refuses.
    QCoro::Task<void> deleteMessage(QStringList fingerprints);
    // The peer cleared our shared history both ways.
    QCoro::Task<void> doubleDeleteMessage(QString peerId);
    // Clears conversation `id` on the service, then here. The caller names the conversation: the settings
    // page of one conversation must not clear whichever one happens to be open.
    QCoro::Task<void> clearHistoryMessage(QString id, int chatType);
    // The service rejected a message: it goes from the open conversation.
    void deleteIllegalMessage(const QString &fingerprint);

    // Black-list flags of the open one-to-one chat from the friend cache.
    void getBlackStatus(const QString &peerId);
    // localUserUid put friendUserUid on its black list ("1") or took them off (anything else).
    void updateBlackStatusFromEvent(const QString &friendUserUid, const QString &isBlackmail,
                                    const QString &localUserUid);

    // A read receipt for the open conversation; answers whether its frame left.
    bool sendReadMessage(int chatType);
    // The conversation is the one on screen, attached, and the app is in the foreground.
    bool isDesktopConversationVisible(const QString &id, int chatType) const;

    // The first record of conversation (`id`, `chatType`) with that fingerprint; null when there is none.
    const ChatRecord *getMessageByFp(const QString &id, int chatType, const QString &fingerprint) const;
    // Upload state of the user's own media messages.
    void markImageUploadSuccess(const QString &id, int chatType, const QString &fingerprint,
                                const QString &imageAddress);
    void updateVideoUploadProgress(const QString &id, int chatType, const QString &fingerprint, int percent);
    void markVideoUploadFail(const QString &id, int chatType, const QString &fingerprint);
    // Sets (or, with none, clears) the send status of one record: a message whose frame was not written is
    // marked failed, and the mark goes once a retry wrote it.
    void setSendStatus(const QString &id, int chatType, const QString &fingerprint,
                       ChatRecord::Integer status);
    // Replaces the text of one record in this list only (a red packet's local "tapped" mark): the record
    // is signalled as changed; nothing is stored or sent.
    void setRecordText(const QString &id, int chatType, const QString &fingerprint, const QString &text);

    // Shows the unsent media messages of conversation `id` that the signed-in user left behind. Nothing is
    // added, and the answer is empty, when the user changed or `stillCurrent` answers false meanwhile.
    QCoro::Task<std::vector<ChatRecord>> restorePendingVideoMessages(QString id, int chatType,
                                                                     std::function<bool()> stillCurrent);

    // Multi-select over the open conversation.
    std::vector<ChatRecord> getForwardMsgEntity();
    void resetMessageSelect();
    void selectMessage(const QString &fingerprint);

    // Adds a message to the user's collection on the service.
    QCoro::Task<void> addMessageCollect(ChatRecord record);

    // A search result replaces a conversation's list for a while: save it before, restore it after.
    void saveSearchConversation(const QString &id, int chatType);
    void restoreSearchConversation(const QString &id, int chatType);

signals:
    void changed();
    void newestMessageAdded(const QString &id, int chatType);
    void recordsInserted(const QString &id, int chatType, int first, int count);
    void listReset(const QString &id, int chatType);
    void recordChanged(const QString &id, int chatType, int row);
    void recordsRemoved(const QString &id, int chatType, const QList<int> &rows);
    void cleared(const QString &id, int chatType);

private:
    struct Key {
        QString id;
        int chatType = 0;
        bool operator==(const Key &other) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const noexcept
        {
            return std::hash<QString>{}(key.id) * 31u + std::hash<int>{}(key.chatType);
        }
    };

    // One conversation's list with a count of each fingerprint in it, so sameness tests do not scan.
    struct Conversation {
        MessageList records;
        QHash<QString, int> fingerprints;

        bool contains(const ChatRecord &record) const;
        void index(const ChatRecord &record);
        void unindex(const ChatRecord &record);
        void reindex();
    };
    struct SavedState {
        std::vector<MessageList> lists;
        std::vector<std::shared_ptr<ChatHistoryWindow>> windows; // parallel; an entry may be null
    };

    ChatVM();

    void notifyIfListening();
    // getMessageList's work: the number of records the accepted page held, or -1 when it was not accepted.
    QCoro::Task<int> loadPage(QString fingerprint, int queryStatus);
    QCoro::Task<void> catchUp(QString id, int chatType);
    // The newest record of the list that the service holds: not an own message still uploading, waiting
    // for its acknowledgement or failed. Empty when there is none.
    static QString newestDeliveredFingerprint(const MessageList &list);
    Key targetKey() const { return Key{m_targetId, m_targetChatType}; }
    bool isTarget(const Key &key) const { return key == targetKey(); }
    Conversation &conversation(const Key &key);
    Conversation *findConversation(const Key &key);
    const Conversation *findConversation(const Key &key) const;
    std::shared_ptr<ChatHistoryWindow> &windowFor(const Key &key);
    // The window held for the conversation, null when none.
    std::shared_ptr<ChatHistoryWindow> heldWindow(const Key &key) const;
    // Merges records that are not in the list yet (sorted newest first) into it.
    void mergePage(const Key &key, std::vector<ChatRecord> fresh);
    // Removes every record whose fingerprint is in `fingerprints` from the live list (with the signal) and
    // answers the removed records with their former rows.
    std::vector<std::pair<int, ChatRecord>> removeFromList(const Key &key, const QSet<QString> &fingerprints);
    void removeFromSaved(const Key &key, const QSet<QString> &fingerprints);
    // Drops what overflows the window after a page of `queryStatus` came in (see kNewestKept).
    void trimWindow(const Key &key, ChatHistoryWindow &window, int queryStatus);
    // Applies `edit` to the first record with the fingerprint; notifies for the open conversation.
    void editRecord(const Key &key, const QString &fingerprint,
                    const std::function<void(ChatRecord &)> &edit);
    void resetState();

    HistoryLoader m_historyLoader;
    ReadReceiptSender m_readReceiptSender;
    // Node-based maps: references to a conversation stay valid while others are added.
    std::unordered_map<Key, Conversation, KeyHash> m_messageMap;
    std::unordered_map<Key, std::shared_ptr<ChatHistoryWindow>, KeyHash> m_historyWindows;
    std::unordered_map<Key, SavedState, KeyHash> m_saved;
    // Conversations whose catch-up waits for a page under way.
    std::unordered_set<Key, KeyHash> m_catchUpAfterLoad;
    // Where a conversation's catch-up starts: its newest delivered message when the link went down (the
    // first loss since its last finished catch-up).
    std::unordered_map<Key, QString, KeyHash> m_gapAnchors;
    QString m_targetId;
    int m_targetChatType = 0;
    bool m_blockedByMe = false;
    bool m_blockedByPeer = false;
    int m_listeners = 0;
    int m_windowCapacity = kWindowCapacity;
};
