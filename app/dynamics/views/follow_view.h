#pragma once

#include <QString>
#include <QWidget>

class FNavBar;
class FollowRowDelegate;
class FollowUserModel;
class FollowVm;
class QAbstractButton;
class QModelIndex;
class QTabBar;
class RefreshListView;

// A person's follows and fans, a tab each, ten at a time. With the person's name it is the page's title
// and the tabs stand under the bar; without one the tabs are the title and a search field under the bar
// opens the search page. A row's button follows or unfollows that user; the rest of the row opens their
// dynamics page.
class FollowView : public QWidget {
    Q_OBJECT
public:
    // type: 0 the follows tab selected, 1 the fans.
    FollowView(int type, QString userId, QString name, QWidget *parent = nullptr);
    ~FollowView() override;

    FollowVm *vm() const { return m_vm; }
    const QString &name() const { return m_name; }
    FNavBar *navBar() const { return m_navBar; }
    QTabBar *tabBar() const { return m_tabs; }
    // nullptr when the page has a name.
    QAbstractButton *searchField() const { return m_search; }
    RefreshListView *list() const { return m_list; }
    FollowUserModel *model() const { return m_model; }
    FollowRowDelegate *delegate() const { return m_delegate; }

    // The search page over the follows or fans, whichever tab is selected.
    void openSearch();
    void onRegionClicked(const QModelIndex &index, const QString &region);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showList();
    void onTab(int index);
    void loadMoreAtEnd();

    QString m_userId;
    QString m_name;
    FollowVm *m_vm = nullptr;
    FNavBar *m_navBar = nullptr;
    QTabBar *m_tabs = nullptr;
    QAbstractButton *m_search = nullptr;
    RefreshListView *m_list = nullptr;
    FollowUserModel *m_model = nullptr;
    FollowRowDelegate *m_delegate = nullptr;
};
