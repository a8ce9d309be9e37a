#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

#include "app/components/list/row_delegate.h"
#include "app/views/short/entity/short_episode_detail_entity.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"

class CachedNetworkImage;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class ShortHomeItem;
class ShortPlayController;

// The episodes of the more sheet, as the sheet opened: the current one marked, the drama's cover for an
// episode without one.
class ShortEpisodeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    ShortEpisodeListModel(std::vector<ShortEpisodeDetailEntity> episodes, int current, QString dramaCover,
                          QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const ShortEpisodeDetailEntity *episodeAt(int row) const;
    int currentRow() const { return m_current; }
    // The episode's cover, else the drama's.
    QString coverOf(int row) const;

private:
    std::vector<ShortEpisodeDetailEntity> m_episodes;
    int m_current;
    QString m_dramaCover;
};

// One episode row: a light grey rounded background on the current row; the cover with "正在看" on the
// current row and the duration at its bottom right; the title on two lines; likes, collects and comments.
class ShortEpisodeRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 96;

    explicit ShortEpisodeRowDelegate(QListView *view);
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    QPointer<QListView> m_view;
    mutable QSet<QString> m_asked;
};

// The drama's more sheet, a panel of fixed height: the drama (cover, name, episodes, tags, plays, intro),
// then the tabs "选集" (every episode; a tap closes the sheet and moves the pager there; below, "分享" and
// "追剧") and "更多短剧" (other dramas, asked once per opening, in two columns; a card replaces the pager).
class DialogShortMoreView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 520;
    static constexpr int kRecommendationPageSize = 20;

    DialogShortMoreView(ShortPlayController *controller, std::function<void()> openShare,
                        QWidget *parent = nullptr);

    QTabBar *tabBar() const { return m_tabs; }
    QListView *episodeList() const { return m_list; }
    ShortEpisodeListModel *episodeModel() const { return m_model; }
    ShortEpisodeRowDelegate *episodeDelegate() const { return m_delegate; }
    QPushButton *shareButton() const { return m_share; }
    QPushButton *followButton() const { return m_follow; }
    QLabel *metaLabel() const { return m_meta; }
    CachedNetworkImage *cover() const { return m_cover; }
    const QList<ShortHomeItem *> &recommendations() const { return m_cards; }
    bool recommendationsLoaded() const { return m_loaded; }

    // A tap on episode `row`: the sheet closes and the pager moves there.
    void chooseEpisode(int row);
    void closeSheet();

signals:
    void recommendationsArrived();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> loadRecommendations();
    void addCard(const ShortHomeListDetailEntity &drama);

    QPointer<ShortPlayController> m_controller;
    std::function<void()> m_openShare;
    CachedNetworkImage *m_cover = nullptr;
    QLabel *m_meta = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QListView *m_list = nullptr;
    ShortEpisodeListModel *m_model = nullptr;
    ShortEpisodeRowDelegate *m_delegate = nullptr;
    QPushButton *m_share = nullptr;
    QPushButton *m_follow = nullptr;
    QVBoxLayout *m_columns[2] = {nullptr, nullptr};
    QList<ShortHomeItem *> m_cards;
    bool m_loaded = false;
};
