#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/entity/search_user_entity.h"

class LetterOffsets;

using SearchUserRecord = std::shared_ptr<SearchUserEntity>;

// The one model behind every people picker: the entries of the open picker, the offset of each letter
// group for its index bar, and the matches of the last search (the same entry objects, so a tick shows in
// both). Opening a picker replaces what the previous one left. Builders that wait for the service are
// numbered: a reply of a build that another build has replaced since is dropped.
class SearchUserVm : public QObject {
    Q_OBJECT
public:
    static SearchUserVm &instance();

    const QList<SearchUserRecord> &userList() const { return m_userList; }
    const QList<SearchUserRecord> &searchList() const { return m_searchList; }
    const QMap<QString, double> &letterOffsets() const { return m_letterOffsets; }
    // Counts the builds: every loader (and a clear) starts a new one, so a picker can tell whether the
    // rows are still those its builder made.
    quint64 buildNumber() const { return m_build; }

    // The friends (in the cache's order); the one whose id is `selectId` comes ticked. Notifies.
    void getSearchUserList(std::optional<QString> selectId = std::nullopt);
    // The friends who are not members of the open group. Does not notify (called before the first build).
    void getInviteFriendList();
    // The members of a group, without the signed-in user unless isHaveSelf and without admins unless
    // isHaveAdmin. The list is empty while the request runs and stays empty when it fails; notifies in
    // both cases.
    QCoro::Task<void> getGroupMemberList(QString gId, bool isHaveAdmin = true, bool isHaveSelf = true);
    // The conversations that have a name (no letters, no offsets). Notifies.
    void getSessionList();
    // The friends, then the users the signed-in user follows (one page of 1000), each person once (the
    // first entry wins, so a followed friend stays the friend entry). A failed request leaves the friends.
    QCoro::Task<void> getSearchUserAndFlooowList();
    // Takes removed members out of the list and reloads the open group's members. Notifies.
    void removeGroupMemberList(const QString &gId, const QList<CreateGroupEntity> &removed);
    // Multi: toggles the entries with this id. Single: exactly the entries with this id end up ticked.
    // Notifies through ticksChanged only, with the rows whose tick changed: a tick costs its own rows and
    // the ticked ones, not a walk over every entry.
    void setSelectStatus(const QString &fakeUid, bool multi);
    // How many entries are ticked.
    int tickedCount();
    // The entries whose nickname or phone contains the keyword (case-sensitive). Does not notify.
    const QList<SearchUserRecord> &searchUser(const QString &keyword);

    // Empties the model for the next account (the clear sequence); notifies.
    void clearAll();

signals:
    void changed();
    // setSelectStatus changed the ticks of these rows of userList (ascending; empty when none changed).
    void ticksChanged(const QList<int> &rows);

private:
    SearchUserVm() = default;
    // Starts a new build: the list, offsets and search results are emptied; answers the build's number.
    quint64 beginBuild();
    void appendFriends(bool skipMembers, const std::optional<QString> &selectId, LetterOffsets &offsets);
    // The rows of each id and the ticked rows, built at the first tick after the list changed.
    void indexTicks();
    void setTick(int row, bool check, QList<int> &touched);

    QList<SearchUserRecord> m_userList;
    QList<SearchUserRecord> m_searchList;
    QMap<QString, double> m_letterOffsets;
    quint64 m_build = 0;
    struct TickIndex {
        bool valid = false;
        QHash<QString, QList<int>> rowsOf;
        QSet<int> ticked;
    };
    TickIndex m_ticks;
};
