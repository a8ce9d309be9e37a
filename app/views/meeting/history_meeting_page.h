#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

class HistoryMeetingCellDelegate;
class HistoryMeetingListModel;
class QLabel;
class QLineEdit;
class RefreshListView;

namespace voice_live {
struct RoomInfoEntity;
}

// "历史会议": the user's meetings as the service lists them, 20 a page, with pull-to-refresh and
// load-more, and a search by keyword. Submitting the field (typing alone starts nothing) refreshes the list
// after a short pause that each further submit restarts, so quick submits make one request. A refresh asked
// while another runs is not dropped: it runs when that one ends, so a submitted search always reaches the
// list. A meeting with minutes offers "会议纪要", which opens them.
class HistoryMeetingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{500};

    explicit HistoryMeetingPage(QWidget *parent = nullptr);
    ~HistoryMeetingPage() override;

    // The field was submitted: the refresh follows kSearchDelay after the last submit. The keyword is read
    // from the field when the load starts.
    void _onSearchChanged(const QString &text);
    // Starts a refresh with the header spinning, or runs one when the current refresh ends.
    void refreshList();
    // Opens the minutes of the meeting of `row`.
    void openSummary(int row);

    QLineEdit *searchField() const { return m_search; }
    RefreshListView *listView() const { return m_list; }
    HistoryMeetingListModel *listModel() const { return m_model; }
    HistoryMeetingCellDelegate *cellDelegate() const { return m_delegate; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    void syncEmpty();

    QLineEdit *m_search = nullptr;
    RefreshListView *m_list = nullptr;
    HistoryMeetingListModel *m_model = nullptr;
    HistoryMeetingCellDelegate *m_delegate = nullptr;
    QLabel *m_empty = nullptr;
    quint64 m_searchRound = 0;
    bool m_refreshAgain = false;
};
