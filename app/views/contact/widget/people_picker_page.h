#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FNavBar;
class FriendsCellList;
class IndexBar;
class QLineEdit;
class QPushButton;
struct SearchUserEntity;

// The one screen of every people picker: a title with back and "完成", a read-only search box that opens
// the search page, and the rows of SearchUserVm's list (with letter headers and the index bar when asked).
// Opening runs the picker's builder on the shared model; the rows follow the model. A tick changes only the
// rows whose tick changed (the list is not rebuilt and keeps its scroll position). "完成" runs submit(); a
// picker closes itself with finish(), handing its navigator the page result.
class PeoplePickerPage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        // Fills SearchUserVm for this picker; awaited when the page opens.
        std::function<QCoro::Task<void>()> build;
        // Letter headers over the rows and the index bar at the right edge.
        bool letters = false;
        // What a row tap does: toggle the entry (true) or make it the only ticked one (false).
        bool multiSelect = true;
        // The bar's action: its text (empty: "完成"); without one the bar shows no action.
        QString actionText;
        bool hasAction = true;
        // Rows that cannot be ticked: a tap opens the person's profile, handed this group id.
        bool selectable = true;
        std::optional<QString> gId;
        // A row between the search box and the list (none: nothing there); made with the page.
        std::function<QWidget *(QWidget *parent)> rowAboveList;
    };

    static constexpr int kBackGlyph = 0xE65C;
    static constexpr int kBackGlyphSize = 17;
    static constexpr int kSearchBoxHeight = 40;
    static constexpr int kSearchBoxMarginX = 15;
    static constexpr int kSearchBoxMarginY = 10;
    static constexpr int kSearchBoxRadius = 10;
    static constexpr unsigned kCompleteColour = 0xFF0063FF;
    // How long a letter of the index bar takes to bring its first row to the top; tests set 0 (a jump).
    static inline std::chrono::milliseconds letterScrollDuration{10};

    explicit PeoplePickerPage(Options options, QWidget *parent = nullptr);
    ~PeoplePickerPage() override;

    FNavBar *navBar() const { return m_navBar; }
    QWidget *backButton() const { return m_back; }
    QPushButton *completeButton() const { return m_complete; }
    QWidget *searchBox() const { return m_searchBox; }
    QLineEdit *searchField() const { return m_searchField; }
    FriendsCellList *list() const { return m_list; }
    // nullptr without letters.
    IndexBar *indexBar() const { return m_indexBar; }
    // nullptr when the options ask for none.
    QWidget *rowAboveList() const { return m_rowAboveList; }
    const Options &options() const { return m_options; }

    // Whether the builder has finished.
    bool isLoaded() const { return m_loaded; }
    // The ticked entries of the model, in list order; none while the model holds another picker's rows.
    QList<std::shared_ptr<SearchUserEntity>> ticked() const;
    // Whether the shared model still holds the rows this picker's builder made (another picker opened
    // since replaces them; this page then builds its own again when it shows or confirms).
    bool ownsRows() const;

    // What a letter of the index bar does: the first row of that letter comes to the top of the list
    // (scrolling as far as the list allows); a letter no row has changes nothing.
    void scrollToLetter(const QString &letter);
    // The search box's tap: the search page over this picker.
    void openSearch();
    // "完成": runs submit() unless one is still running.
    void complete();
    bool isSubmitting() const { return m_submitting; }

    // The picker's confirmation; what it sends or returns is the subclass's.
    virtual QCoro::Task<void> submit() = 0;

signals:
    void loaded();
    // A submit() started by complete() has ended (the page may be closing).
    void submitFinished();

protected:
    // Closes the page with `result` as its page result (none: the caller gets nothing).
    void finish(std::optional<QVariant> result = std::nullopt);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> runBuild(QPointer<PeoplePickerPage> page);
    static QCoro::Task<void> runSubmit(QPointer<PeoplePickerPage> page);
    // Brings the rows in line with the model: ticks in place when the entries are the same, else anew.
    void sync();
    // A tick: only the given rows are looked at.
    void syncTicks(const QList<int> &rows);

    Options m_options;
    FNavBar *m_navBar = nullptr;
    QWidget *m_back = nullptr;
    QPushButton *m_complete = nullptr;
    QWidget *m_searchBox = nullptr;
    QLineEdit *m_searchField = nullptr;
    QWidget *m_listArea = nullptr;
    FriendsCellList *m_list = nullptr;
    IndexBar *m_indexBar = nullptr;
    QWidget *m_rowAboveList = nullptr;
    // The model's build this picker's builder started (SearchUserVm::buildNumber).
    quint64 m_build = 0;
    bool m_building = false;
    bool m_rebuilt = false;
    // The entries the rows show and the tick each row shows.
    QList<std::shared_ptr<SearchUserEntity>> m_shown;
    std::vector<bool> m_shownTicks;
    bool m_loaded = false;
    bool m_submitting = false;
};
