#pragma once

#include <QWidget>

#include <functional>

class FNavBar;
class MyGroupListModel;
class MyGroupRowDelegate;
class QListView;
class QPushButton;
struct GroupInfoEntity;
struct SessionEntity;

// The user's groups in two tabs: those the user owns or administers, and the others. A tap opens the
// group's chat (the desktop detail pane, else the handler given, else a pushed chat); in choosing mode it
// closes the page with the group's record (a GroupInfoEntity) instead.
class MyGroup : public QWidget {
    Q_OBJECT
public:
    using OpenConversationHandler = std::function<void(const SessionEntity &session)>;

    explicit MyGroup(bool selectMode = false, OpenConversationHandler onOpenConversation = {},
                     QWidget *parent = nullptr);

    static constexpr int kAvatar = 55;
    static constexpr int kRowHeight = 75;
    static constexpr int kNameLength = 8;
    static constexpr const char *kOwnerMarkAsset = ":/assets/images/contact/icon_group_leader.png";

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *tabButton(int index) const { return index == 0 ? m_tabs[0] : m_tabs[1]; }
    int currentTab() const { return m_tab; }
    void setCurrentTab(int index);
    QListView *list() const { return m_list; }
    MyGroupRowDelegate *rowDelegate() const { return m_delegate; }

    // A tap on the row at `row` of the shown list.
    virtual void openRow(int row);

private:
    void applyTab(int index);

    bool m_selectMode = false;
    OpenConversationHandler m_onOpenConversation;
    FNavBar *m_navBar = nullptr;
    QPushButton *m_tabs[2] = {nullptr, nullptr};
    QListView *m_list = nullptr;
    MyGroupListModel *m_model = nullptr;
    MyGroupRowDelegate *m_delegate = nullptr;
    int m_tab = 0;
};
