#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class FollowRowDelegate;
class FollowUserModel;
class FollowVm;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QToolButton;

// The search page of a follow list: every change of the query (and its submit) asks the service for the
// first 100 of the person's follows or fans whose name matches it, and shows them; the body is empty while
// a search runs and when it fails. A row's button flips at once and follows or unfollows that user ("回关"
// for one not followed); a refused toggle flips it back. The rest of a row opens the user's dynamics page.
class SearchFollowBarDelegate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    // type: 0 the follows, 1 the fans. The toggles go through `vm` (the list page's) while it lives.
    SearchFollowBarDelegate(QString userId, int type, FollowVm *vm, QWidget *parent = nullptr);
    ~SearchFollowBarDelegate() override;

    QLineEdit *searchField() const { return m_field; }
    QToolButton *backButton() const { return m_back; }
    QLabel *cancelButton() const { return m_cancel; }
    QListView *resultList() const { return m_list; }
    FollowUserModel *model() const { return m_model; }
    FollowRowDelegate *delegate() const { return m_delegate; }
    int type() const { return m_type; }

    void onRegionClicked(const QModelIndex &index, const QString &region);
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> search(QString query);
    QCoro::Task<void> toggle(QString userId, int row);

    QString m_userId;
    int m_type;
    QPointer<FollowVm> m_vm;
    quint64 m_query = 0;
    QLineEdit *m_field = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_cancel = nullptr;
    QListView *m_list = nullptr;
    FollowUserModel *m_model = nullptr;
    FollowRowDelegate *m_delegate = nullptr;
};
