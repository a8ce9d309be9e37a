#pragma once

#include <QString>
#include <QWidget>

class DynamicSearchVm;
class QLabel;
class QToolButton;
class SearchHistoryBox;
class SearchHistoryChips;

// The search page of the posts area. `articleType` is the search kind (2 circle posts opens the circle
// results page, every other kind the general one) and `topicId` the scope (a circle, a topic or a user; may
// be empty), both handed to the results page. Below the query the user's last ten keywords, newest first;
// in edit mode each can be deleted, or all at once. The page stays below its results page with its text.
class DynamicsSearch : public QWidget {
    Q_OBJECT
public:
    DynamicsSearch(int articleType, QString topicId = QString(), QWidget *parent = nullptr);
    ~DynamicsSearch() override;

    int articleType() const { return m_articleType; }
    const QString &topicId() const { return m_topicId; }
    DynamicSearchVm *vm() const { return m_vm; }

    SearchHistoryBox *queryBox() const { return m_box; }
    QLabel *searchButton() const { return m_search; }
    QToolButton *binButton() const { return m_bin; }
    QLabel *deleteAllButton() const { return m_deleteAll; }
    QLabel *doneButton() const { return m_done; }
    SearchHistoryChips *chips() const { return m_chips; }

    // What "搜索" and the keyboard's search action run.
    void submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    int m_articleType;
    QString m_topicId;
    DynamicSearchVm *m_vm = nullptr;
    SearchHistoryBox *m_box = nullptr;
    QLabel *m_search = nullptr;
    QToolButton *m_bin = nullptr;
    QWidget *m_editRow = nullptr;
    QLabel *m_deleteAll = nullptr;
    QLabel *m_done = nullptr;
    SearchHistoryChips *m_chips = nullptr;
    bool m_focused = false;
};
