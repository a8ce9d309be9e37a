/*
 * Searches within one conversation across four tabs: messages, images, videos and files. A single
 * view model and a single list serve them all; changing tab sets the keyword, reshapes the list
 * and its delegate, and then tells the view model which kind to select. The selected tab also
 * decides what a tap on a result opens. Images and videos use a grid whose cell size follows the
 * viewport's width, which is why the page filters the viewport's events.
 */
#include "app/views/chat/search/search_chat_history.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/components/image_viewer.h"
#include "app/components/list/refresh_list_view.h"
#include "app/router/fade_route.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/other_utils.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/entity/file_msg_entity.h"
#include "app/views/chat/entity/video_msg_entity.h"
#include "app/views/chat/file_preview_router.h"
#include "app/views/chat/search/open_chat_search_result.h"
#include "app/views/chat/search/search_history_box.h"
#include "app/views/chat/search/search_history_delegate.h"
#include "app/views/chat/search/search_history_page_parts.h"
#include "app/views/chat/video_player_widget.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace {

const QColor kTabSelected(0x00, 0x63, 0xFF);
const QColor kTabGrey(0x99, 0x99, 0x99);

const AppTheme &oneChatSearchTheme()
{
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

// The object a media or file hit's text holds; none when it holds no JSON object.
std::optional<Json> hitBody(const SearchChatHistoryEntity &hit)
{
    // Absent text, text that does not parse and valid JSON of another kind all end the same way:
    // "[1]" parses, but is an array, so there is no body.
    std::optional<Json> body = hit.text ? json_util::parse(*hit.text) : std::nullopt;
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

} // namespace

SearchChatHistory::SearchChatHistory(QString targetId, int chatType, QString keyword, QWidget *parent,
                                     SearchChatHistoryVM::Searcher searcher)
    : QWidget(parent), m_targetId(std::move(targetId)), m_chatType(chatType), m_keyword(std::move(keyword)),
      m_vm(new SearchChatHistoryVM(this, std::move(searcher)))
{
    setObjectName(QStringLiteral("SearchChatHistory"));
    const AppTheme &theme = oneChatSearchTheme();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = search_history_page_parts::navBar(this);
    column->addWidget(m_bar);

    auto *tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("tabRow"));
    tabRow->setAutoFillBackground(true);
    QPalette cardPalette = tabRow->palette();
    cardPalette.setColor(QPalette::Window, theme.card);
    tabRow->setPalette(cardPalette);
    auto *tabs = new QHBoxLayout(tabRow);
    tabs->setContentsMargins(10, 0, 0, 0);
    tabs->setSpacing(0);
    const S *s = S::current();
    const QString labels[4] = {s->tab_bar_msg(),
                               s->general_image_desc(),
                               s->general_video_desc(),
                               s->my_collect_type_3()};
    // Tabs are numbered from 1 while the array starts at 0: the button at index 2 is named "tab3"
    // and selects tab 3.
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(labels[i], tabRow);
        button->setObjectName(QStringLiteral("tab%1").arg(i + 1));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        QFont font = button->font();
        font.setPixelSize(qRound(FStyle::fontSize14()));
        button->setFont(font);
        connect(button, &QPushButton::clicked, this, [this, i] { selectTab(i + 1); });
        tabs->addWidget(button);
        m_tabs[i] = button;
    }
    tabs->addStretch(1);
    column->addWidget(tabRow);

    // The box sits in a row of its own so that hiding the row removes the 8 pixel margins above
    // and below as well.
    m_boxRow = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(m_boxRow);
    boxLayout->setContentsMargins(15, 8, 15, 8);
    m_box = new SearchHistoryBox(m_boxRow);
    boxLayout->addWidget(m_box);
    column->addWidget(m_boxRow);
    connect(m_box, &SearchHistoryBox::edited, m_vm, &SearchChatHistoryVM::onSearch);
    connect(m_box, &SearchHistoryBox::cleared, this, &SearchChatHistory::onCleared);

    m_delegate = new SearchHistoryDelegate(this);
    m_list = search_history_page_parts::resultList(this, m_delegate, m_vm->results(),
                                                   [this](int row) { tapResult(row); });
    // The grid depends on the viewport's size, not the page's, so it is the viewport that is
    // watched.
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);

    // The conversation and the keyword are both in place before setSelect below, so the first
    // selection already applies to them.
    m_vm->setFromId(m_targetId);
    m_box->setText(m_keyword);
    m_vm->setKeyword(m_keyword);
    applyTabLook();
    // With an empty keyword, or the literal text "null", no tab is selected in the view model and
    // the page just waits for input.
    if (!m_keyword.isEmpty() && m_keyword != QLatin1String("null"))
        m_vm->setSelect(messagesTab);
}

SearchChatHistory::~SearchChatHistory() = default;

QString SearchChatHistory::title() const
{
    return m_bar->title();
}

QPushButton *SearchChatHistory::tabButton(int tab) const
{
    // Numbers outside 1 to 4 give null, so callers have to check the result.
    return tab >= 1 && tab <= 4 ? m_tabs[tab - 1] : nullptr;
}

void SearchChatHistory::selectTab(int tab)
{
    if (tab < messagesTab || tab > filesTab)
        return;
    m_selectedTab = tab;
    // The box is hidden on this tab, so its text is dropped along with the keyword; otherwise an
    // old word would reappear on returning to the messages.
    if (tab == imagesTab) {
        m_box->setText(QString());
        m_vm->setKeyword(QString());
    } else if (tab == filesTab) {
        // The box keeps what was typed; the files are listed unfiltered.
        m_vm->setKeyword(QString());
    }
    // The look changes before the selection, so results that arrive for the new tab meet a
    // delegate already in the matching form.
    applyTabLook();
    m_vm->setSelect(tab);
}

// Clearing the box on the files tab selects that tab again to list the files without a filter. On
// the messages tab only the keyword is reset.
void SearchChatHistory::onCleared()
{
    m_vm->setKeyword(QString());
    if (m_selectedTab == filesTab)
        m_vm->setSelect(filesTab);
}

// Brings the buttons, the box row, the delegate and the list's layout in line with m_selectedTab.
// It neither changes the tab nor starts a search, which lets the constructor use it for the
// initial look.
void SearchChatHistory::applyTabLook()
{
    for (int i = 0; i < 4; ++i) {
        const QColor colour = i + 1 == m_selectedTab ? kTabSelected : kTabGrey;
        m_tabs[i]->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                           "padding: 10px 15px; }")
                .arg(colour.name()));
    }
    m_boxRow->setVisible(m_selectedTab == messagesTab || m_selectedTab == filesTab);
    const bool grid = m_selectedTab == imagesTab || m_selectedTab == videosTab;
    // Has to be set before updateGrid() runs below, since that returns early for any form other
    // than media.
    m_delegate->setForm(grid                        ? SearchHistoryDelegate::Form::media
                        : m_selectedTab == filesTab ? SearchHistoryDelegate::Form::files
                                                    : SearchHistoryDelegate::Form::messages);
    m_delegate->setVideoTiles(m_selectedTab == videosTab);
    if (grid) {
        // Icon mode makes items freely movable and draggable by default, so the mode is set first
        // and both are switched off after it.
        m_list->setViewMode(QListView::IconMode);
        m_list->setMovement(QListView::Static);
        m_list->setDragEnabled(false);
        m_list->setFlow(QListView::LeftToRight);
        m_list->setWrapping(true);
        m_list->setResizeMode(QListView::Adjust);
        m_list->setSpacing(0);
    } else {
        m_list->setViewMode(QListView::ListMode);
        m_list->setFlow(QListView::TopToBottom);
        m_list->setWrapping(false);
        // An empty size turns the grid off; without this, rows would keep the square of the last
        // image or video grid instead of their own height.
        m_list->setGridSize(QSize());
    }
    updateGrid();
    // Going from messages to files sets the same list properties again and changes only the
    // delegate's form, so a new layout is requested explicitly.
    m_list->doItemsLayout();
    m_list->viewport()->update();
}

void SearchChatHistory::updateGrid()
{
    if (m_delegate->form() != SearchHistoryDelegate::Form::media)
        return;
    // A wrapping list keeps room for its scroll bar whether it shows or not: four cells must fit the rest.
    const int scrollBar = m_list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                              ? 0
                              : m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    // With a viewport of 400 and a scroll bar of 16, 384 remains, room for four cells of 96. The
    // lower bound of 1 covers a viewport that has no usable width yet.
    const int width = std::max(1, m_list->viewport()->width() - scrollBar);
    m_delegate->setGridWidth(width);
    const QSize cell = m_delegate->gridSizeFor(width);
    // Setting a grid size makes the list lay itself out again, so an unchanged size is skipped;
    // this runs on every resize of the viewport.
    if (m_list->gridSize() != cell)
        m_list->setGridSize(cell);
}

// Only observes: the event is passed on, so the list still handles its own resize.
bool SearchChatHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        updateGrid();
    return QWidget::eventFilter(watched, event);
}

void SearchChatHistory::tapResult(int row)
{
    SearchChatHistoryModel *results = m_vm->results();
    if (row < 0 || row >= results->size())
        return;
    // A copy, so the hit stays valid if the results change while the target page opens.
    const SearchChatHistoryEntity hit = results->at(row);
    switch (m_selectedTab) {
    case messagesTab:
        if (hit.msgType == 0)
            startDetached(openChatSearchResult(this, searchHitSession(hit)), "SearchChatHistory.openHit");
        return;
    case imagesTab:
    // Both grid tabs share this branch, and the hit's own type picks the viewer: 1 opens the
    // picture, 6 the video player, and other types do nothing.
    case videosTab:
        if (hit.msgType == 1) {
            const QString image = OtherUtils::peerPicture(hit.text.value_or(QString()));
            if (!image.isEmpty())
                startDetached(FadeRoute::push(this, new ImageViewer(QStringList{image}, 0)),
                              "SearchChatHistory.openImage");
        } else if (hit.msgType == 6) {
            const std::optional<Json> body = hitBody(hit);
            QString videoUrl;
            // A body whose fields cannot be read throws. The error ends here with an empty
            // address, so the tap opens nothing and no exception leaves the click handler.
            try {
                if (body)
                    videoUrl = VideoMsgEntity::fromJson(*body).videoUrl.value_or(QString());
            } catch (const ChatJsonError &) {
                videoUrl.clear();
            }
            // A body without a video shows an empty tile, which opens nothing.
            if (!videoUrl.isEmpty())
                startDetached(RouterManager::navigateTo(this, new VideoPlayerWidget(QVariant(videoUrl))),
                              "SearchChatHistory.openVideo");
        }
        return;
    case filesTab: {
        // Unlike the grid tabs, this one does not look at the hit's type: whatever yields a file
        // address is handed to the preview.
        const std::optional<Json> body = hitBody(hit);
        QString fileUrl;
        try {
            if (body)
                fileUrl = FileMsgEntity::fromJson(*body).fileUrl.value_or(QString());
        } catch (const ChatJsonError &) {
            fileUrl.clear();
        }
        if (!fileUrl.isEmpty())
            FilePreviewRouter::goToFilePreview(this, fileUrl);
        return;
    }
    default:
        return;
    }
}
