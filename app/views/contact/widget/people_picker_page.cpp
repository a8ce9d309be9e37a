/*
 * Lays out a people picker and keeps its list in step with the rows of SearchUserVm, a single
 * model that all pickers share. runBuild fills the model and notes its build number in m_build;
 * sync, syncTicks and ticked work only while that number still matches, so one picker does not
 * show or submit another's rows. A page that lost the model builds again when it is shown or when
 * its action is pressed. Build and submit are coroutines that can outlive the page, so they reach
 * it through a QPointer and test that after each wait.
 */
#include "app/views/contact/widget/people_picker_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/contact/widget/index_bar.h"
#include "app/views/contact/widget/search_user_bar_delegate.h"
#include "app/views/message/index_icons.h"
#include "l10n/s.h"

namespace {

const QColor kPickerHintGrey(0x99, 0x99, 0x99);
constexpr int kPickerSearchIcon = 18;

} // namespace

PeoplePickerPage::PeoplePickerPage(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("PeoplePickerPage"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_navBar = new FNavBar(m_options.title, this);
    m_back = FNavBar::backButton();
    m_back->setObjectName(QStringLiteral("pickerBack"));
    m_navBar->setLeading(m_back);
    m_complete =
        new QPushButton(m_options.actionText.isEmpty() ? S::current()->complete() : m_options.actionText);
    m_complete->setObjectName(QStringLiteral("pickerComplete"));
    m_complete->setFlat(true);
    m_complete->setAutoDefault(false);
    m_complete->setCursor(Qt::PointingHandCursor);
    m_complete->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;"
                                             "font-size:%2px;padding:6px 12px;}")
                                  .arg(QColor::fromRgba(kCompleteColour).name(QColor::HexRgb))
                                  .arg(qRound(FStyle::fontSize16())));
    if (m_options.hasAction)
        m_navBar->setActions({m_complete});
    else
        m_complete->hide();
    layout->addWidget(m_navBar);
    connect(m_complete, &QPushButton::clicked, this, &PeoplePickerPage::complete);

    // The search box: a read-only field that stands for the search page.
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(kSearchBoxMarginX, kSearchBoxMarginY, kSearchBoxMarginX, kSearchBoxMarginY);
    m_searchBox = new QWidget(this);
    m_searchBox->setObjectName(QStringLiteral("pickerSearchBox"));
    m_searchBox->setAttribute(Qt::WA_StyledBackground);
    m_searchBox->setFixedHeight(kSearchBoxHeight);
    m_searchBox->setCursor(Qt::PointingHandCursor);
    // The id selector keeps the background and the rounded corners on the box itself; without it
    // the icon and the field inside would take them too.
    m_searchBox->setStyleSheet(QStringLiteral("#pickerSearchBox{background:%1;border-radius:%2px;}")
                                   .arg(theme.card.name(QColor::HexRgb))
                                   .arg(kSearchBoxRadius));
    auto *boxRow = new QHBoxLayout(m_searchBox);
    boxRow->setContentsMargins(12, 0, 12, 0);
    boxRow->setSpacing(8);
    auto *icon = new QLabel(m_searchBox);
    icon->setObjectName(QStringLiteral("pickerSearchIcon"));
    icon->setPixmap(index_icons::pixmap(index_icons::Glyph::search, kPickerSearchIcon, kPickerHintGrey,
                                        devicePixelRatioF()));
    icon->setFixedSize(kPickerSearchIcon, kPickerSearchIcon);
    boxRow->addWidget(icon);
    m_searchField = new QLineEdit(m_searchBox);
    m_searchField->setObjectName(QStringLiteral("pickerSearchField"));
    m_searchField->setReadOnly(true);
    m_searchField->setFrame(false);
    // Together with read-only, this keeps the caret out of the field: a click is meant to open the
    // search page, through eventFilter.
    m_searchField->setFocusPolicy(Qt::NoFocus);
    m_searchField->setPlaceholderText(S::current()->contact_add_friend_tip());
    m_searchField->setCursor(Qt::PointingHandCursor);
    QFont hintFont = m_searchField->font();
    hintFont.setPixelSize(qRound(FStyle::fontSize16()));
    m_searchField->setFont(hintFont);
    QPalette fieldPalette = m_searchField->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, kPickerHintGrey);
    fieldPalette.setColor(QPalette::Base, theme.card);
    m_searchField->setPalette(fieldPalette);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
    boxRow->addWidget(m_searchField, 1);
    searchRow->addWidget(m_searchBox);
    layout->addLayout(searchRow);
    // A click lands on whichever child is under the pointer, and the line edit keeps its mouse
    // events to itself, so the box, the field and the icon are all watched.
    m_searchBox->installEventFilter(this);
    m_searchField->installEventFilter(this);
    icon->installEventFilter(this);

    if (m_options.rowAboveList) {
        m_rowAboveList = m_options.rowAboveList(this);
        if (m_rowAboveList)
            layout->addWidget(m_rowAboveList);
    }

    // The list, with the index bar stacked over its right edge.
    m_listArea = new QWidget(this);
    m_listArea->setObjectName(QStringLiteral("pickerListArea"));
    auto *stack = new QGridLayout(m_listArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_list = new FriendsCellList(m_listArea);
    m_list->setObjectName(QStringLiteral("pickerList"));
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, theme.primary);
    m_list->setPalette(listPalette);
    m_list->viewport()->setAutoFillBackground(true);
    stack->addWidget(m_list, 0, 0);
    if (m_options.letters) {
        // The index bar takes the right edge; the wheel and the letters scroll the list. The rows end
        // where the bar's strip begins, so the strip never covers their tick circles.
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        stack->setContentsMargins(0, 0, IndexBar::kStripWidth, 0);
        // The strip beside the rows in the rows' own surface colour.
        QPalette areaPalette = m_listArea->palette();
        areaPalette.setColor(QPalette::Window, theme.card);
        m_listArea->setPalette(areaPalette);
        m_listArea->setAutoFillBackground(true);
        QPointer<PeoplePickerPage> self(this);
        m_indexBar = new IndexBar(
            [self](const QString &letter) {
                if (self)
                    self->scrollToLetter(letter);
            },
            m_listArea);
        m_indexBar->raise();
    }
    layout->addWidget(m_listArea, 1);

    // changed can mean a new set of rows, so sync compares the whole list; ticksChanged names the
    // rows it concerns, so syncTicks looks at those alone.
    connect(&SearchUserVm::instance(), &SearchUserVm::changed, this, &PeoplePickerPage::sync);
    connect(&SearchUserVm::instance(), &SearchUserVm::ticksChanged, this, &PeoplePickerPage::syncTicks);
    sync();
    startDetached(runBuild(QPointer<PeoplePickerPage>(this)), "PeoplePickerPage.build");
}

PeoplePickerPage::~PeoplePickerPage() = default;

// The page is passed as a QPointer held by the coroutine, because it may be deleted while the
// builder waits for its reply. m_building lets one build run at a time, which is why the
// constructor, showEvent and complete can all start one.
QCoro::Task<void> PeoplePickerPage::runBuild(QPointer<PeoplePickerPage> page)
{
    if (!page || page->m_building)
        co_return;
    page->m_building = true;
    if (page->m_options.build) {
        // The task is kept in a variable so that the build number can be read between the start
        // and the wait. Read after the wait, it could already be the number of another picker's
        // build, and this page would take those rows for its own.
        auto building = page->m_options.build();
        // A builder starts its build before it first waits, so the model's number is now this picker's.
        page->m_build = SearchUserVm::instance().buildNumber();
        // The builder has emptied the model: the rows a previous picker left go at once, not at its reply.
        page->sync();
        co_await std::move(building);
    } else {
        // Without a builder the page adopts the rows the model holds now.
        page->m_build = SearchUserVm::instance().buildNumber();
    }
    if (!page)
        co_return;
    // Cleared before the possible restart below, since the new runBuild would otherwise return at
    // its first check.
    page->m_building = false;
    // Another picker took the model while this one was building (its reply was dropped): a picker on
    // screen builds once more; one that is covered builds when it shows again.
    if (!page->ownsRows() && page->isVisible() && !page->m_rebuilt) {
        // Allows one automatic retry in a row, so two visible pickers cannot keep taking the model
        // from each other. Say m_build is 5 and the model is at 6 when the reply comes: the page
        // builds again, and if that build is overtaken too, it goes on to the lines below.
        page->m_rebuilt = true;
        startDetached(runBuild(page), "PeoplePickerPage.build");
        co_return;
    }
    page->m_rebuilt = false;
    page->sync();
    // Set even when the rows now belong to another picker: sync has then changed nothing, and
    // showEvent needs m_loaded to start a new build once the page is shown again.
    page->m_loaded = true;
    emit page->loaded();
}

bool PeoplePickerPage::ownsRows() const
{
    return SearchUserVm::instance().buildNumber() == m_build;
}

void PeoplePickerPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown again after another picker rebuilt the shared rows: this picker's own rows, ticked afresh.
    if (m_loaded && !m_building && !ownsRows())
        startDetached(runBuild(QPointer<PeoplePickerPage>(this)), "PeoplePickerPage.build");
}

// Brings the list up to date with the model. m_shown holds the entries on screen and m_shownTicks
// the tick each was last given: different entries replace all cells, while the same entries with
// other ticks change just the rows concerned, which keeps the scroll position.
void PeoplePickerPage::sync()
{
    if (!ownsRows())
        return; // another picker's rows (or none of this one's yet): this page shows them never
    const QList<SearchUserRecord> &entries = SearchUserVm::instance().userList();
    const bool sameEntries =
        entries.size() == m_shown.size() && std::equal(entries.cbegin(), entries.cend(), m_shown.cbegin());
    if (!sameEntries) {
        m_shown = entries;
        m_shownTicks.assign(size_t(entries.size()), false);
        for (qsizetype i = 0; i < entries.size(); ++i)
            m_shownTicks[size_t(i)] = entries.at(i)->check;
        QList<FriendsCell> cells = FriendsCellListModel::fromPeople(entries, m_options.multiSelect);
        // Outside select mode a tap opens the person's profile instead of changing the selection,
        // and gId goes along to that profile.
        if (!m_options.selectable) {
            for (FriendsCell &cell : cells) {
                cell.selectMode = false;
                cell.gId = m_options.gId;
            }
        }
        m_list->setCells(std::move(cells));
        return;
    }
    FriendsCellListModel *model = m_list->cellModel();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const bool check = entries.at(i)->check;
        if (check == m_shownTicks[size_t(i)])
            continue;
        m_shownTicks[size_t(i)] = check;
        FriendsCell cell = model->cellAt(int(i));
        cell.isSelected = check;
        model->replaceCell(int(i), std::move(cell));
    }
}

// Updates the named rows only. If row 2 was shown unticked and its entry is now ticked, its cell
// is replaced; a second 2 in the list then finds both values equal and is skipped.
void PeoplePickerPage::syncTicks(const QList<int> &rows)
{
    if (!ownsRows())
        return;
    const QList<SearchUserRecord> &entries = SearchUserVm::instance().userList();
    // With another number of entries the row numbers no longer fit the cells on screen, so the
    // full comparison takes over.
    if (entries.size() != m_shown.size()) {
        sync();
        return;
    }
    FriendsCellListModel *model = m_list->cellModel();
    for (int row : rows) {
        // A row whose entry is not the one shown there is skipped, as its cell still describes
        // somebody else.
        if (row < 0 || row >= entries.size() || entries.at(row) != m_shown.at(row))
            continue;
        const bool check = entries.at(row)->check;
        if (check == m_shownTicks[size_t(row)])
            continue;
        m_shownTicks[size_t(row)] = check;
        FriendsCell cell = model->cellAt(row);
        cell.isSelected = check;
        model->replaceCell(row, std::move(cell));
    }
}

// Reads the ticks from the model, in list order. An empty answer means that nobody is ticked or
// that the rows belong to another picker.
QList<SearchUserRecord> PeoplePickerPage::ticked() const
{
    QList<SearchUserRecord> out;
    if (!ownsRows())
        return out;
    for (const SearchUserRecord &entry : SearchUserVm::instance().userList()) {
        if (entry->check)
            out.append(entry);
    }
    return out;
}

void PeoplePickerPage::scrollToLetter(const QString &letter)
{
    // The first match is the top of the letter's group. For rows lettered A, A, C, C the letter
    // "C" gives 2, while "B" leaves -1, since the strip also reports letters the list does not
    // hold. Entries without a letter count as an empty string and match none.
    int row = -1;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        if (m_shown.at(i)->indexLetter.value_or(QString()) == letter) {
            row = int(i);
            break;
        }
    }
    m_list->scrollRowToTop(row, letterScrollDuration);
}

void PeoplePickerPage::openSearch()
{
    SearchUserBarDelegate::open(this);
}

void PeoplePickerPage::complete()
{
    // A second press during a submit would submit twice, and during a build the ticks are not
    // settled yet.
    if (m_submitting || m_building)
        return;
    // This press submits nothing; the user has to press again once the rows are back.
    if (m_loaded && !ownsRows()) {
        // The rows on screen are no longer in the model: build them again instead of acting on others.
        startDetached(runBuild(QPointer<PeoplePickerPage>(this)), "PeoplePickerPage.build");
        return;
    }
    startDetached(runSubmit(QPointer<PeoplePickerPage>(this)), "PeoplePickerPage.submit");
}

QCoro::Task<void> PeoplePickerPage::runSubmit(QPointer<PeoplePickerPage> page)
{
    if (!page)
        co_return;
    // Set before submit() is called, so that complete already turns away presses while it runs.
    page->m_submitting = true;
    auto submitting = page->submit();
    co_await std::move(submitting);
    // The page may be gone after the wait, for instance when the submit closed it; submitFinished
    // is then not emitted.
    if (!page)
        co_return;
    page->m_submitting = false;
    emit page->submitFinished();
}

// Removes this page's own route and hands over the result. When no navigator is found nothing
// happens and the result is dropped.
void PeoplePickerPage::finish(std::optional<QVariant> result)
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this, std::move(result));
}

bool PeoplePickerPage::eventFilter(QObject *watched, QEvent *event)
{
    // The icon has no member of its own, so it is recognised by its parent. isWidgetType comes
    // first because the cast is valid for widgets only.
    const bool inSearchBox =
        watched == m_searchBox || watched == m_searchField ||
        (watched->isWidgetType() && static_cast<QWidget *>(watched)->parent() == m_searchBox);
    if (inSearchBox && event->type() == QEvent::MouseButtonRelease) {
        openSearch();
        // Consuming the release keeps it from travelling from the icon up to the box, where the
        // same filter would open the search a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
