#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "app/components/card_menu.h"
#include "app/views/message/session_entity.h"
#include "app/views/message/session_filter_model.h"

class AnnouncementBar;
class DesktopDetailNavigator;
class DesktopWorkspace;
class QLabel;
class QPushButton;
class QToolButton;
class SessionListView;

// The messages tab. The home shell keeps one alive: `isActive` tells it whether its tab is the current one,
// `desktopSession` is the conversation it is to open in its detail pane.
//
// A two-pane workspace. The list pane: the header (title, refresh, and with a phone number on the user
// record a "+" menu for the group and friend tools), the search entry, the filter chips (all, one-to-one,
// group), the "收取中..." line while the IM link is down, and the conversation list of SessionVm with
// pull-to-refresh, whose first item is the service announcement (it scrolls away with the rows). The detail
// pane: the open conversation's chat screen (group or one-to-one, keyed by the conversation's cache key so
// that reselecting it keeps its state), or a tool page, or the logo with a hint.
//
// A selection lives until it is closed, the tab is left, a filter excludes it or its conversation leaves the
// list (after having been in it: a chat opened from elsewhere before its first message stays open).
class Index : public QWidget {
    Q_OBJECT
public:
    using ConversationFilter = SessionFilterModel::Filter;

    // The detail pane's tool pages.
    static inline const QString newGroupTool = QStringLiteral("new-group");
    static inline const QString findGroupTool = QStringLiteral("find-group");
    static inline const QString addFriendsTool = QStringLiteral("add-friends");
    static inline const QString messageHistoryTool = QStringLiteral("message-history");

    explicit Index(bool isActive = true, std::optional<SessionEntity> desktopSession = std::nullopt,
                   QWidget *parent = nullptr);
    ~Index() override;

    bool isActive() const { return m_isActive; }
    const std::optional<SessionEntity> &desktopSession() const { return m_desktopSession; }

    // The shell's new values of both fields. Leaving the tab clears the selection; an active tab that was
    // inactive before, or that is handed another conversation, resets the filter to all and opens it.
    void updateFromShell(bool isActive, std::optional<SessionEntity> desktopSession);
    void setActive(bool isActive);
    void setDesktopSession(std::optional<SessionEntity> session);

    // The conversation open in the detail pane.
    const std::optional<SessionEntity> &selectedSession() const { return m_selected; }
    // Opens a conversation in the pane (empty clears): the list's record of the same cache key unless the
    // given one carries a message fingerprint (a search hit opens at its message). Closes a tool page.
    void selectSession(std::optional<SessionEntity> session);
    // Whether the selected conversation was in the list at the last check.
    bool selectedInList() const { return m_selectedInList; }
    // A tap on a row: ignored for an empty id or the row already open.
    void openSession(const SessionEntity &record);

    // The tool page in the pane, by key; opening one closes the conversation.
    std::optional<QString> toolPageKey() const { return m_toolKey; }
    void openTool(const QString &key);
    // The pane's and the chat screens' close action.
    void closeDesktopDetail();

    ConversationFilter filter() const;
    // Choosing a chip: the list goes to the top, and a selection the filter excludes closes.
    void chooseFilter(ConversationFilter filter);

    // The sync with the loading overlay and the announcement, together; completes when both have.
    QCoro::Task<void> refresh();
    // Skipped while one runs; a failed request leaves the bar as it was.
    QCoro::Task<void> loadAnnouncement();
    // Hides the bar and remembers its version (nothing when the version is empty).
    void dismissAnnouncement();
    QString announcementContent() const { return m_announcementContent; }
    QString announcementVersion() const { return m_announcementVersion; }
    bool announcementDismissed() const { return m_announcementDismissed; }
    bool isLoadingAnnouncement() const { return m_loadingAnnouncement; }

    // Flips the record's pin and sends it.
    void toggleSessionTop(SessionEntity record);
    // Asks the service to delete the conversation (not awaited: the row goes when it confirms).
    void removeSession(const SessionEntity &record);

    // The row menu of a conversation at a global position (also what a right click opens), kept over the
    // list: pin or unpin, hide, delete. A choice looks the conversation up again by cache key and acts only
    // when it is still listed.
    CardMenu *openRowMenu(const QString &cacheKey, const QPoint &globalPos);
    // The row menu open now, or null.
    CardMenu *rowMenu() const { return m_rowMenu; }

    DesktopWorkspace *workspace() const { return m_workspace; }
    DesktopDetailNavigator *detailNavigator() const { return m_detail; }
    SessionListView *listView() const { return m_list; }
    SessionFilterModel *filterModel() const { return m_model; }
    AnnouncementBar *announcementBar() const { return m_announcementBar; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *connectionLine() const { return m_connection; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *addButton() const { return m_add; }
    CardMenu *addMenu() const { return m_addMenu; }
    // Opens the "+" menu under its button, right edges aligned, kept over the list pane.
    void openAddMenu();
    QPushButton *searchEntry() const { return m_search; }
    QPushButton *chip(ConversationFilter filter) const;

    // The hint under the logo, in the current language.
    static QString emptyHint();

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildListPane();
    void retranslate();
    // The header, search entry, chips and connection line take their sizes from the font-size setting.
    void applyFontSize();
    // Draws the refresh and "+" glyphs in the palette's text colour (again after a theme change).
    void drawHeaderIcons();
    void syncDetail();
    void syncUserParts();
    void syncAnnouncementBar();
    void checkDesktopSession();
    void onRowClicked(const QString &cacheKey, const QString &region);
    std::optional<SessionEntity> listedSession(const QString &cacheKey) const;
    bool hasPhone() const;

    bool m_isActive = true;
    std::optional<SessionEntity> m_desktopSession;
    std::optional<SessionEntity> m_selected;
    bool m_selectedInList = false;
    std::optional<QString> m_toolKey;
    QString m_announcementContent;
    QString m_announcementVersion;
    bool m_announcementDismissed = false;
    bool m_loadingAnnouncement = false;

    DesktopWorkspace *m_workspace = nullptr;
    DesktopDetailNavigator *m_detail = nullptr;
    QWidget *m_listPane = nullptr;
    SessionFilterModel *m_model = nullptr;
    SessionListView *m_list = nullptr;
    AnnouncementBar *m_announcementBar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_connection = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_add = nullptr;
    CardMenu *m_addMenu = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_chips[3] = {nullptr, nullptr, nullptr};
    QPointer<CardMenu> m_rowMenu;
};
