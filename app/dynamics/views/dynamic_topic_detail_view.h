#pragma once

#include <QString>
#include <QWidget>

class DynamicTopicDetailVm;
class FNavBar;
class QLabel;
class QToolButton;
class RefreshListView;

// The page of one topic: "# " and its name, the number of its posts, the sort ("最热" or "最新") and its
// posts page by page, as post cells (a topic of notes, type "1") or circle post cards (any other type). The
// bar's search action opens the dynamics search limited to the topic.
class DynamicTopicDetailView : public QWidget {
    Q_OBJECT
public:
    DynamicTopicDetailView(QString name, QString id, QString type, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    const QString &id() const { return m_id; }
    const QString &type() const { return m_type; }
    // The search kind the search action opens: the type as an integer, 1 when it is none.
    int searchKind() const;

    DynamicTopicDetailVm *vm() const { return m_vm; }
    FNavBar *bar() const { return m_bar; }
    QToolButton *searchAction() const { return m_search; }
    QLabel *heading() const { return m_heading; }
    QLabel *countLabel() const { return m_count; }
    QLabel *hotButton() const { return m_hot; }
    QLabel *latestButton() const { return m_latest; }
    // The grid (type "1") or the card list: a PostGridView or a RefreshListView.
    RefreshListView *list() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    QString m_name;
    QString m_id;
    QString m_type;
    DynamicTopicDetailVm *m_vm = nullptr;
    FNavBar *m_bar = nullptr;
    QToolButton *m_search = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_hot = nullptr;
    QLabel *m_latest = nullptr;
    RefreshListView *m_list = nullptr;
};
