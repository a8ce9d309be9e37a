#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/entity/dynamics_user_home_info.h"
#include "app/provider/authed_info.h"

// The state of one person's dynamics page; every page owns its own, so pages of different people opened
// over each other never share a list.
class OtherDynamicPeopleInfoVm : public QObject {
    Q_OBJECT
public:
    // The list a tab shows: the person's posts, the fan groups they own, the posts they collected.
    enum Kind { notes = 0, fans = 2, collects = 3 };
    static constexpr int kCollectPageSize = 10;
    // A tab left and taken again within this time counts as a repeat of its previous report.
    static constexpr qint64 kDoubleTapMs = 500;

    OtherDynamicPeopleInfoVm(QString userId, DynamicsUserHomeInfo counters, QObject *parent = nullptr);

    // The id the page was opened with.
    const QString &pageUserId() const { return m_userId; }
    // The id every request of the page names: the person's own once their record read, else the page's.
    // (When the record cannot be had the page still works for the id it was opened with.)
    QString userId() const;
    const std::optional<AuthedInfo> &person() const { return m_person; }
    const DynamicsUserHomeInfo &counters() const { return m_counters; }
    // Remark, else nickname, else empty.
    QString displayName() const;
    // False when the signed-in user looks at someone else, or the person's record is not known.
    bool isOwn() const;

    const QList<DynamicsDetailEntity> &posts() const { return m_posts; }
    const QList<DynamicsDetailEntity> &collectList() const { return m_collects; }
    const QList<Json> &fanGroups() const { return m_fanGroups; }
    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; }
    bool collectsHaveMore() const { return m_collectMore; }
    int collectPage() const { return m_collectPage; }
    // A posts or collects load runs (another one started now is dropped).
    bool isLoading() const { return m_loading; }

    // The person's record, then their counters, then the posts when none are shown yet, then the fan groups.
    QCoro::Task<void> init();
    // Posts (notes) replace the whole list; collects append the next page. A load while another posts or
    // collects load runs is dropped. Failures keep what is shown.
    QCoro::Task<void> getNotesList(Kind kind);
    QCoro::Task<void> loadGroupList();
    QCoro::Task<void> loadCounters();
    // Collects from the first page again.
    void resetCollects();
    // A pull: the selected tab's list from its start (fan groups: none), then the counters, awaited.
    QCoro::Task<void> onRefresh();
    // A settled tab change reported by name ("notes", "fans", "collects"): a repeat within kDoubleTapMs
    // reloads the posts or restarts the collects; the first visit of the collects loads their first page.
    void onTap(const QString &name);
    // Whether this report repeats the previous one (same name within kDoubleTapMs); a new one is kept.
    bool judgeDoubleTap(const QString &name);
    // The clock of judgeDoubleTap, in milliseconds (tests set their own).
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    // The page's scroll offset sets the app bar's darkness: offset / 100, at most 0.5.
    void onScroll(double offset);
    double appBarOpacity() const { return m_appBarOpacity; }
    // Toggles following the person; on success the follow state flips and DynamicsFollowEvent goes out.
    // The fans count stays as it was until the next counters load.
    QCoro::Task<void> subscribe();

signals:
    void personChanged();
    void countersChanged();
    void postsChanged();
    void collectsChanged();
    void fanGroupsChanged();
    void appBarOpacityChanged();

private:
    QString m_userId;
    DynamicsUserHomeInfo m_counters;
    std::optional<AuthedInfo> m_person;
    QList<DynamicsDetailEntity> m_posts;
    QList<DynamicsDetailEntity> m_collects;
    QList<Json> m_fanGroups;
    Kind m_kind = notes;
    bool m_loading = false;
    bool m_collectMore = true;
    int m_collectPage = 1;
    double m_appBarOpacity = 0.0;
    std::function<qint64()> m_nowMs;
    QString m_lastTabName;
    qint64 m_lastTabTime = 0;
};
