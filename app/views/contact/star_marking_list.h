#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class AuthedInfo;

class ContactRowList;
class FNavBar;

// The starred friends ("标星好友"), as the friend cache held them when the page opened. "取消标星" asks,
// then takes the star off; a removal the service refuses puts the row back.
class StarMarkingList : public QWidget {
    Q_OBJECT
public:
    explicit StarMarkingList(QWidget *parent = nullptr);

    FNavBar *navBar() const { return m_navBar; }
    ContactRowList *list() const { return m_list; }
    const QList<std::shared_ptr<AuthedInfo>> &records() const { return m_records; }

private:
    void setRecords(const QList<std::shared_ptr<AuthedInfo>> &records);
    void onTap(int row, const QString &region);
    void confirmRemove(int row);

    FNavBar *m_navBar = nullptr;
    ContactRowList *m_list = nullptr;
    QList<std::shared_ptr<AuthedInfo>> m_records;
};
