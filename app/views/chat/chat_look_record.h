#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/views/message/session_entity.h"

class ChatItemDelegate;
class ChatLookRecordModel;
class ChatLookRecordVm;
class ChatMessageListView;
class ChatRecord;
class ChatRowAccessibleModel;
class FNavBar;
class QPushButton;

// The records viewer: the service's history of one conversation in which the user ticks messages, opened
// by the report flow to pick evidence. Always in multi-select. "完成" closes the page with the ticked
// messages' fingerprints joined by "," (newest first) as its result; the back button closes it with none.
//
// Opened with the conversation (chat type, id, nickName as the title, fp as the message to start from), a
// mode (the report flow passes 1; not read) and the evidence chosen so far (fingerprints joined by ",";
// those messages arrive ticked). Pulling 40 px past the bottom loads newer messages, past the top older
// ones; the rows show when the page arrives.
class ChatLookRecord : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPullDistance = 40;

    explicit ChatLookRecord(SessionEntity conversation, int mode = 1,
                            std::optional<QString> selectedFingerprints = std::nullopt,
                            QWidget *parent = nullptr);
    ~ChatLookRecord() override;

    const SessionEntity &conversation() const { return m_conversation; }
    int mode() const { return m_mode; }
    const std::optional<QString> &selectedFingerprints() const { return m_selectedFingerprints; }
    bool multiSelect() const { return m_multiSelect; }
    const QString &targetId() const { return m_targetId; }
    const QString &title() const { return m_title; }

    ChatLookRecordVm *viewModel() const { return m_viewModel; }
    ChatLookRecordModel *model() const { return m_model; }
    ChatMessageListView *listView() const { return m_view; }
    ChatItemDelegate *delegate() const { return m_delegate; }
    FNavBar *navBar() const { return m_navBar; }
    QPushButton *completeButton() const { return m_complete; }

    // Loads a page from `startFp` with `queryStatus` and the opener's evidence; not awaited.
    void initMessageList(std::optional<QString> startFp, int queryStatus);
    // What a pull does: 3 (past the bottom) newer than the newest record, 2 (past the top) older than the
    // oldest one.
    void pull(int direction);
    // The long-press menu of a row: "复制" for a text message, nothing for the others.
    void contextMenuDialog(const ChatRecord &record, const QRect &rect);
    // "完成".
    void selectMsg();

private:
    void init();

    SessionEntity m_conversation;
    int m_mode = 1;
    std::optional<QString> m_selectedFingerprints;
    bool m_multiSelect = false;
    QString m_targetId;
    QString m_title;

    ChatLookRecordVm *m_viewModel = nullptr;
    ChatLookRecordModel *m_model = nullptr;
    ChatRowAccessibleModel *m_accessible = nullptr;
    ChatMessageListView *m_view = nullptr;
    ChatItemDelegate *m_delegate = nullptr;
    FNavBar *m_navBar = nullptr;
    QPushButton *m_complete = nullptr;
};
