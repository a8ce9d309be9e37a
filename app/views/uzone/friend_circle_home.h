#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

// One user's moments (circle posts), titled as its opener asks. It stands in until the circles are built.
class FriendCircleHome : public PlaceholderPage {
    Q_OBJECT
public:
    // `srcFrom` is the source value of the profile it was opened from; posts pass it on to the profiles
    // they open.
    FriendCircleHome(QString userId, const QString &title, int srcFrom, QWidget *parent = nullptr);

    QString userId() const { return m_userId; }
    int srcFrom() const { return m_srcFrom; }

private:
    QString m_userId;
    int m_srcFrom = 0;
};
