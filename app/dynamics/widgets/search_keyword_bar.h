#pragma once

#include <QWidget>

class SearchHistoryBox;

// The bar of a search results page: the back arrow and a read-only box with the keyword. A tap on the box
// closes the page as back does, so the query is edited on the search page below.
class SearchKeywordBar : public QWidget {
    Q_OBJECT
public:
    SearchKeywordBar(const QString &keyword, QWidget *parent = nullptr);

    SearchHistoryBox *box() const { return m_box; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SearchHistoryBox *m_box = nullptr;
};
