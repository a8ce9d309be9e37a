#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class FNavBar;
class QLineEdit;
class QPushButton;

// Finding a group by its number: one input and a search button; a found group opens its card
// (SearchGroupInfo). One search runs at a time: the button and Enter do nothing while one runs.
class SearchGroupNumber : public QWidget {
    Q_OBJECT
public:
    explicit SearchGroupNumber(QWidget *parent = nullptr);

    static constexpr int kButtonHeight = 46;

    QLineEdit *input() const { return m_input; }
    QPushButton *searchButton() const { return m_button; }
    bool isSearching() const { return m_searching; }

    // The search: trims the input, asks the service and opens the card or tells why not.
    QCoro::Task<void> _search();

signals:
    // A search has ended (its toast or card is out).
    void searchFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void startSearch();
    void setSearching(bool searching);

    FNavBar *m_navBar = nullptr;
    QLineEdit *m_input = nullptr;
    QPushButton *m_button = nullptr;
    bool m_searching = false;
};
