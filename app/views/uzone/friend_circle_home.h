#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class CirclePostDelegate;
class CircleVm;
class FNavBar;
class QLabel;
class QPushButton;
class RefreshListView;

// Moments: one user's circle posts (opened from a profile, titled as its opener asks), or without a user the
// moments feed of everybody near (the discover feed asked with the stored position). Cards open the
// profiles of their authors with the page's source.
class FriendCircleHome : public QWidget {
    Q_OBJECT
public:
    // `srcFrom` is the source value of the profile it was opened from; posts pass it on to the profiles
    // they open. An empty title shows "朋友圈".
    FriendCircleHome(QString userId = QString(), const QString &title = QString(), int srcFrom = 0,
                     QWidget *parent = nullptr);

    QString userId() const { return m_userId; }
    QString title() const { return m_title; }
    int srcFrom() const { return m_srcFrom; }
    FNavBar *navBar() const { return m_navBar; }
    CircleVm *vm() const { return m_vm; }
    RefreshListView *list() const { return m_list; }
    CirclePostDelegate *delegate() const { return m_delegate; }
    // The round publish button of the moments feed; null on a user's moments.
    QPushButton *publishButton() const { return m_publish; }
    // Says that the feed is empty; shown only then, once a load has answered.
    QLabel *emptyLabel() const { return m_empty; }
    // After the signed-in and storage steps: "文字发布", "相册选择", "取消".
    void openPublishSheet();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> start();
    QCoro::Task<void> publish();
    void placePublishButton();
    void placeEmpty();

    QString m_userId;
    QString m_title;
    int m_srcFrom = 0;
    FNavBar *m_navBar = nullptr;
    CircleVm *m_vm = nullptr;
    RefreshListView *m_list = nullptr;
    CirclePostDelegate *m_delegate = nullptr;
    QPushButton *m_publish = nullptr;
    QLabel *m_empty = nullptr;
};
