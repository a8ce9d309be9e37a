#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuthedInfo;
class CardMenu;
class DesktopDetailNavigator;
class DesktopWorkspace;
class FNavBar;
class FriendsCellList;
class FriendsCellListModel;
class IndexBar;
class QLabel;
class QLineEdit;
class QToolButton;
struct FriendsCell;
struct SessionEntity;

// The contacts tab: a two-pane workspace whose list pane holds the title with the add menu, the search
// field, the shortcut rows (new friends, interaction notices, my groups, starred friends) and the friends
// by letter with the index bar; the detail pane shows the chosen friend's profile or the chosen shortcut's
// page. The page owns the selection (a friend's uid or a shortcut's path, never both) and rebuilds from the
// friend cache whenever it changes.
class Contact : public QWidget {
    Q_OBJECT
public:
    // Opens a conversation; the home shell hands its own opener so that a chat started from the contacts
    // lands in the messages pane. Empty where the page is opened on its own (the "/contact" route).
    using OpenChatHandler = std::function<void(const SessionEntity &session)>;
    // Gives the focus back to what opened the detail page; true when it took it.
    using RestoreFocus = std::function<bool()>;

    static constexpr int kShortcutCount = 4;
    // The index bar needs a window at least this high, and a list at least 5/8 of it.
    static constexpr int kIndexBarMinWindowHeight = 540;
    // How long a letter of the index bar takes to scroll the list (ease-in). Tests set 0.
    static inline std::chrono::milliseconds letterScrollDuration{10};

    inline static const QString newFriendsPath = QStringLiteral("/newfriends");
    inline static const QString interactivePath = QStringLiteral("/interactiveMessage");
    inline static const QString myGroupPath = QStringLiteral("/myGroup");
    inline static const QString starPath = QStringLiteral("/starMarkingList");
    inline static const QString createGroupPath = QStringLiteral("/createGroup");
    inline static const QString searchGroupPath = QStringLiteral("/searchGroup");
    inline static const QString addFriendPath = QStringLiteral("/addFriend");

    explicit Contact(OpenChatHandler onOpenChat = {}, QWidget *parent = nullptr);
    ~Contact() override;

    const OpenChatHandler &onOpenChat() const { return m_onOpenChat; }

    // The friends whose remark, nickname, account number, phone or friend phone holds the query (trimmed,
    // any case); all of them for an empty query.
    static QList<std::shared_ptr<AuthedInfo>>
    _searchFriends(const QList<std::shared_ptr<AuthedInfo>> &friends, const QString &query);

    DesktopWorkspace *workspace() const { return m_workspace; }
    DesktopDetailNavigator *detailNavigator() const { return m_detail; }
    FNavBar *navBar() const { return m_navBar; }
    // The add menu's button (hidden while nobody is signed in) and its menu.
    QToolButton *addButton() const { return m_addButton; }
    CardMenu *addMenu() const { return m_addMenu; }
    QLineEdit *searchField() const { return m_search; }
    FriendsCellList *list() const { return m_list; }
    QLabel *emptySearchLabel() const { return m_emptySearch; }
    IndexBar *indexBar() const { return m_indexBar; }
    bool indexBarShown() const;

    std::optional<QString> selectedUid() const { return m_selectedUid; }
    std::optional<QString> selectedPath() const { return m_selectedPath; }

    // The row (of the list's model) of the first friend with that index letter, -1 when none is listed.
    int firstRowOfLetter(const QString &letter) const;
    static int firstRowOfLetter(const FriendsCellListModel &model, const QString &letter);
    // The index bar's letter: scrolls until that letter's first friend row is at the top.
    void scrollToLetter(const QString &letter);

    void _selectFriend(const QString &uid, RestoreFocus restore);
    void _selectShortcut(const QString &path, RestoreFocus restore);
    // The detail page left (its back button, or it closed itself).
    void _closeFriend();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildListPane();
    void syncSignedIn();
    void rebuildList();
    void syncSelectedRows();
    void rebuildDetail();
    void updateIndexBar();
    void openAddMenu();
    void chooseMenuPath(const QString &path);
    bool searching() const;
    QWidget *buildDetailPage(const QString &path) const;
    std::shared_ptr<AuthedInfo> selectedFriend() const;

    OpenChatHandler m_onOpenChat;
    DesktopWorkspace *m_workspace = nullptr;
    DesktopDetailNavigator *m_detail = nullptr;
    QWidget *m_listPane = nullptr;
    FNavBar *m_navBar = nullptr;
    QToolButton *m_addButton = nullptr;
    CardMenu *m_addMenu = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_listArea = nullptr;
    FriendsCellList *m_list = nullptr;
    QLabel *m_emptySearch = nullptr;
    IndexBar *m_indexBar = nullptr;

    QString m_query;
    std::optional<QString> m_selectedUid;
    std::optional<QString> m_selectedPath;
    RestoreFocus m_restoreFocus;
    // Bumped by every selection, so a close's late focus step can tell that something new was chosen.
    quint64 m_selectionSerial = 0;
};
