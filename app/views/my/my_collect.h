#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>

#include "app/views/my/entity/collect_message_entity.h"

class ChatRowActions;
class CollectCardDelegate;
class CollectCardModel;
class DesktopScrollRegion;
class FNavBar;
class PopupMenu;
class QLabel;
class QLineEdit;
class QListView;
class QObject;

// The user's collected messages: one list (in a desktop scroll region) whose header is the search field
// and the four kind filters, then one card per shown record. A card opens its image, video or file; a long
// press or a right click offers forwarding it (through the forward picker) and deleting it.
//
// What is shown: the filter's kind of records (0 all, 1 text, 2 pictures and videos, 3 files, 4 texts that
// begin with a web address), or, while there is a search text, every record whose content contains it. A
// reload shows every record again; the filter and the search text keep their values until changed.
// Records whose type does not read are left out (and reported to the diagnostics log) without costing the
// others; a record without an id cannot be deleted from here.
class MyCollect : public QWidget {
    Q_OBJECT
public:
    enum Filter { all = 0, text = 1, pictures = 2, files = 3, links = 4 };

    static constexpr unsigned kActiveFilterColour = 0xFF0063FF;
    static constexpr unsigned kFilterColour = 0xFF999999;
    // How long a press is held before the card's menu opens (on the UI clock).
    static inline std::chrono::milliseconds longPressInterval{500};
    // The menu's entries.
    static constexpr int kForwardAction = 1;
    static constexpr int kDeleteAction = 2;

    explicit MyCollect(QWidget *parent = nullptr);
    ~MyCollect() override;

    int filter() const { return m_filter; }
    const QList<CollectMessageEntity> &allRecords() const { return m_allRecords; }
    const QList<CollectMessageEntity> &shownRecords() const { return m_shownRecords; }

    FNavBar *navBar() const { return m_navBar; }
    QLineEdit *searchField() const { return m_search; }
    // Filters 1..4; nullptr outside.
    QLabel *filterLabel(int filter) const;
    QListView *list() const { return m_list; }
    DesktopScrollRegion *scrollRegion() const { return m_region; }
    CollectCardDelegate *cardDelegate() const { return m_delegate; }
    CollectCardModel *cardModel() const { return m_model; }
    // The menu open now, or nullptr.
    PopupMenu *openMenu() const;

    // Tests replace the pages a card opens; not owned. nullptr: the app's.
    void setActions(ChatRowActions *actions) { m_actions = actions; }

    QCoro::Task<void> loadData();
    void filterData(const QString &searchText);
    void searchData(const QString &text);
    // A tap on filter `filter` (1..4): the active one again shows all, another becomes the active one.
    void tapFilter(int filter);
    // The card of shown record `position`: its menu, anchored at the card.
    void contextMenuDialog(int position);
    // A tap on `region` of the card of shown record `position` (a text card's link: where the release was).
    void tapCard(int position, const QString &region);
    void forward(const CollectMessageEntity &record);
    QCoro::Task<void> deleteData(CollectMessageEntity record);

signals:
    // A load has ended, whether it changed anything or not.
    void loadFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<void> loadFrom(QPointer<MyCollect> page);
    void showRecords(QList<CollectMessageEntity> records);
    void updateFilterColours();
    ChatRowActions &actions() const;
    QWidget *buildHeader();
    void cancelLongPress();

    int m_filter = all;
    QList<CollectMessageEntity> m_allRecords;
    QList<CollectMessageEntity> m_shownRecords;

    FNavBar *m_navBar = nullptr;
    QWidget *m_header = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QLabel *> m_filterLabels;
    DesktopScrollRegion *m_region = nullptr;
    QListView *m_list = nullptr;
    CollectCardModel *m_model = nullptr;
    CollectCardDelegate *m_delegate = nullptr;
    ChatRowActions *m_actions = nullptr;
    QPointer<PopupMenu> m_menu;
    // The press that may become a long press: its row and where it began; the token dies with the press.
    QPointer<QObject> m_pressToken;
    int m_pressRow = -1;
    QPoint m_pressPos;
};
