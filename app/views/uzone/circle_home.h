#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/dynamics/entity/topic_entity.h"

class CirclePage;
class CircleSortHome;
class QPushButton;
class QStackedWidget;

// The circle tab: the following and discover feeds of circle posts as two tabs (starting on 发现), the switch
// to one chosen circle, the circle-post search and the publish button. A circle chosen in the change panel
// takes the whole page with its own home until the user goes back to the tabs from there; the tabs then come
// back on the tab shown last with both feeds loaded afresh.
class CircleHome : public QWidget {
    Q_OBJECT
public:
    explicit CircleHome(QWidget *parent = nullptr);

    const std::optional<TopicEntity> &chosenCircle() const { return m_chosen; }
    // The circle remembered under "selectCircle" at start, when it read as one; it does not choose it.
    const std::optional<TopicEntity> &storedCircle() const { return m_stored; }
    bool storedCircleRead() const { return m_storedRead; }

    // The way back to the page this one was opened over; hidden when there is none.
    QWidget *backButton() const { return m_back; }
    QPushButton *changeButton() const { return m_change; }
    const QList<QPushButton *> &tabs() const { return m_tabs; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *publishButton() const { return m_publish; }
    int currentTab() const { return m_tab; }
    // The feed of each tab (index 0 following, 1 discover); none while a circle is chosen.
    CirclePage *feed(int tab) const;
    CircleSortHome *circleHome() const;

    // A circle shows its home in place of the tabs; none brings the tabs back.
    void setChosenCircle(std::optional<TopicEntity> circle);
    void selectTab(int tab);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> initTopicEntity();
    void buildFeeds();
    void updateTabs();
    void placePublishButton();
    void openChangePanel();

    std::optional<TopicEntity> m_chosen;
    std::optional<TopicEntity> m_stored;
    bool m_storedRead = false;
    int m_tab = 1;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_tabsPage = nullptr;
    QStackedWidget *m_feeds = nullptr;
    QPointer<CircleSortHome> m_circleHome;
    QWidget *m_back = nullptr;
    QPushButton *m_change = nullptr;
    QList<QPushButton *> m_tabs;
    QPushButton *m_search = nullptr;
    QPushButton *m_publish = nullptr;
};
