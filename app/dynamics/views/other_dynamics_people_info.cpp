/*
 * Shows a person's page: a header with the person and the counters, a row of three tabs and one
 * list per tab, with the header sliding up beneath a fixed app bar. The view-model's signals run
 * showPerson, showCounters, showPosts, showCollects and showFanGroups, which carry its data into
 * labels and list models. The layout follows from one number, m_headerOffset: setHeaderOffset
 * changes it and placeParts positions the parts from it. eventFilter catches the wheel, and
 * scrollPage shares the distance between that offset and the current list. The tab bar, the page
 * stack and the kinds in onTabSettled use the same index, so their orders must stay equal.
 */
#include "app/dynamics/views/other_dynamics_people_info.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

#include "app/components/cached_network_image.h"
#include "app/components/choice_sheet.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/utils/people_tabs.h"
#include "app/dynamics/views/follow_view.h"
#include "app/dynamics/vm/other_dynamic_people_info_vm.h"
#include "app/dynamics/widgets/fan_group_delegate.h"
#include "app/dynamics/widgets/fan_group_model.h"
#include "app/dynamics/widgets/people_likes_dialog.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_image_util.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace people_info_page {

constexpr int kAvatarSize = 64;
constexpr int kSearchWheelStep = 60; // pixels per wheel notch

// One opener for all pages, created on first use, so it can be set at any point of the start-up.
// It is empty until setSearchOpener is called, and the search icon stays hidden as long.
OtherDynamicsPeopleInfo::SearchOpener &searchOpener()
{
    static OtherDynamicsPeopleInfo::SearchOpener opener;
    return opener;
}

// Converts the whole list in its order; both grids use it, from their loaders and from the
// view-model's signals.
std::vector<PostCell> cellsOf(const QList<DynamicsDetailEntity> &posts)
{
    std::vector<PostCell> cells;
    cells.reserve(size_t(posts.size()));
    for (const DynamicsDetailEntity &post : posts)
        cells.push_back(PostCell::fromPost(post));
    return cells;
}

// A counter that has not arrived is shown as 0, not as a blank.
QString count(const std::optional<std::int64_t> &value)
{
    return QString::number(value.value_or(0));
}

// Our own header picture, for a person without one: a soft dusk.
void paintDefaultBackground(QPainter &painter, const QRect &box)
{
    QLinearGradient sky(box.topLeft(), box.bottomRight());
    sky.setColorAt(0.0, QColor(0x5B, 0x6E, 0xC8));
    sky.setColorAt(0.55, QColor(0x8E, 0x6B, 0xBF));
    sky.setColorAt(1.0, QColor(0xD9, 0x7B, 0x9A));
    painter.fillRect(box, sky);
}

QLabel *whiteLabel(QWidget *parent, int pixelSize, bool bold = false)
{
    auto *label = new QLabel(parent);
    // The texts include a name and a signature that people write themselves. With QLabel's default
    // format a name such as "<b>x</b>" could be taken for markup and shown as a bold x; this shows
    // it as typed.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

QToolButton *barButton(QWidget *parent, const QIcon &icon, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(44, 40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace people_info_page

// Milliseconds a tab choice has to stand before the view-model hears of it. It is static and not
// const: one value serves all pages and is read anew at each tab change.
int OtherDynamicsPeopleInfo::settleMs = 200;

// Pages read the opener when they are built and at each tab change, so a page already open shows
// or hides its icon only at the next change of tab.
void OtherDynamicsPeopleInfo::setSearchOpener(SearchOpener opener)
{
    people_info_page::searchOpener() = std::move(opener);
}

OtherDynamicsPeopleInfo::OtherDynamicsPeopleInfo(QString userId, DynamicsUserHomeInfo counters,
                                                 QWidget *parent)
    : QWidget(parent), m_userId(std::move(userId))
{
    using namespace people_info_page;
    setObjectName(QStringLiteral("OtherDynamicsPeopleInfo"));
    setAutoFillBackground(true);
    const ThemeManager *manager = ThemeManager::instance();
    // Without a theme manager the light theme is used. The colours are taken once, while the page
    // is built.
    const AppTheme &theme = manager ? manager->currentTheme() : theme_constants::lightTheme();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    palette.setColor(QPalette::Base, theme.scaffoldBackground);
    setPalette(palette);
    const S &s = *S::current();
    // Takes m_userId and not the parameter, which was moved from in the initialiser list. The
    // caller's counters go in here, so the header has figures to show before the first answer.
    m_vm = new OtherDynamicPeopleInfoVm(m_userId, std::move(counters), this);

    // Header: the picture under a dark gradient, the person and the counters in white.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("peopleHeader"));
    // The picture and the shade stay out of the header's layout, because they fill the whole
    // header behind the texts. placeParts sizes them and finds them by object name, so a renamed
    // object would no longer be placed.
    auto *background = new CachedNetworkImage(m_header);
    background->setObjectName(QStringLiteral("peopleBackground"));
    background->setFit(CachedNetworkImage::Fit::cover);
    background->setPlaceholder(paintDefaultBackground);
    background->setErrorWidget(paintDefaultBackground);
    auto *shade = new QWidget(m_header);
    shade->setObjectName(QStringLiteral("peopleShade"));
    // The shade only paints. Letting the mouse through leaves clicks and wheel turns to the
    // header, whose filter handles the wheel.
    shade->setAttribute(Qt::WA_TransparentForMouseEvents);
    shade->installEventFilter(this);
    m_header->installEventFilter(this);

    auto *headerColumn = new QVBoxLayout(m_header);
    // The app bar lies over the top of the header, so the person's row starts below it, with 8
    // pixels between.
    headerColumn->setContentsMargins(16, kAppBarHeight + 8, 16, 14);
    headerColumn->setSpacing(8);
    auto *personRow = new QHBoxLayout();
    personRow->setSpacing(12);
    auto *avatar = new HttpHeaderNetWorkImage(m_userId, kAvatarSize, kAvatarSize, {}, m_header);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    personRow->addWidget(avatar);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    m_name = whiteLabel(m_header, 20, true);
    m_name->setObjectName(QStringLiteral("peopleName"));
    m_account = whiteLabel(m_header, 13);
    texts->addStretch(1);
    texts->addWidget(m_name);
    texts->addWidget(m_account);
    texts->addStretch(1);
    personRow->addLayout(texts, 1);
    headerColumn->addLayout(personRow);
    m_sign = whiteLabel(m_header, 14);
    m_sign->setWordWrap(true);
    // Room for two lines whatever the signature's length: with a line spacing of 17 pixels this is
    // 36. The rows below therefore keep their place, and text beyond that height is cut off.
    m_sign->setFixedHeight(m_sign->fontMetrics().lineSpacing() * 2 + 2);
    m_sign->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    headerColumn->addWidget(m_sign);
    m_sex = whiteLabel(m_header, 12);
    m_sex->setObjectName(QStringLiteral("peopleSex"));
    auto *sexRow = new QHBoxLayout();
    sexRow->addWidget(m_sex);
    sexRow->addStretch(1);
    headerColumn->addLayout(sexRow);
    headerColumn->addStretch(1);

    auto *countersRow = new QHBoxLayout();
    countersRow->setSpacing(18);
    static const char *const counterNames[] = {"peopleFollows", "peopleFans", "peopleLikes"};
    // The position has a meaning elsewhere: showCounters writes follows, fans and likes into 0, 1
    // and 2, and the click handlers are connected by the same indexes.
    for (int i = 0; i < 3; ++i) {
        auto *counter = new QPushButton(m_header);
        counter->setObjectName(QLatin1String(counterNames[i]));
        counter->setFlat(true);
        counter->setCursor(Qt::PointingHandCursor);
        counter->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 13px;"
                                              " text-align: center; padding: 0; }"));
        countersRow->addWidget(counter);
        m_counters[i] = counter;
    }
    countersRow->addStretch(1);
    m_follow = new QPushButton(m_header);
    m_follow->setObjectName(QStringLiteral("peopleFollow"));
    m_follow->setCursor(Qt::PointingHandCursor);
    m_follow->setFixedSize(76, 32);
    m_chat = new QPushButton(m_header);
    m_chat->setObjectName(QStringLiteral("peopleChat"));
    m_chat->setCursor(Qt::PointingHandCursor);
    m_chat->setFixedSize(40, 32);
    m_chat->setIcon(people_tabs::icon(people_tabs::Icon::chat, Qt::white));
    m_chat->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid white; border-radius: 16px;"
                                         " background: transparent; }"));
    countersRow->addWidget(m_follow);
    countersRow->addWidget(m_chat);
    headerColumn->addLayout(countersRow);

    // Tab bar, with the search icon at its right.
    m_tabRow = new QWidget(this);
    m_tabRow->setObjectName(QStringLiteral("peopleTabRow"));
    m_tabRow->setAutoFillBackground(true);
    QPalette rowPalette = m_tabRow->palette();
    rowPalette.setColor(QPalette::Window, theme.card);
    m_tabRow->setPalette(rowPalette);
    auto *tabRow = new QHBoxLayout(m_tabRow);
    tabRow->setContentsMargins(8, 0, 8, 0);
    m_tabs = new QTabBar(m_tabRow);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setStyleSheet(people_tabs::styleSheet(theme));
    m_tabs->addTab(s.dynamics_note());
    m_tabs->addTab(s.dynamics_fan_group());
    m_tabs->addTab(s.long_click_msg_collect());
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    m_search = barButton(m_tabRow, people_tabs::icon(people_tabs::Icon::search, theme.onSurface),
                         QStringLiteral("peopleSearch"));
    tabRow->addWidget(m_search);

    m_pages = new QStackedWidget(this);
    // Makes the loader for a grid. A load refreshes the whole page and then answers with the
    // view-model's complete list, so the two numbers a grid passes in are ignored. The page may be
    // closed during the wait; it is checked again afterwards, and a closed page answers with a
    // failure, because its view-model is gone with it.
    const auto gridLoader = [this](bool collectsGrid) {
        QPointer<OtherDynamicsPeopleInfo> self(this);
        return [self, collectsGrid](int, int) -> QCoro::Task<ListPage<PostCell>> {
            if (self)
                co_await self->refreshPage();
            if (!self)
                co_return ListPage<PostCell>::failed(0, QStringLiteral("page closed"));
            co_return ListPage<PostCell>::of(
                cellsOf(collectsGrid ? self->m_vm->collectList() : self->m_vm->posts()));
        };
    };
    m_postsModel = new PostGridModel(gridLoader(false), this);
    m_postsGrid = new PostGridView(PostCellDelegate::Variant::itemView, m_pages);
    m_postsGrid->setModel(m_postsModel);
    // The loader hands over the complete list each time, so a further page would only bring the
    // same posts again.
    m_postsGrid->setLoadMoreEnabled(false);
    m_collectsModel = new PostGridModel(gridLoader(true), this);
    m_collectsGrid = new PostGridView(PostCellDelegate::Variant::itemView, m_pages);
    m_collectsGrid->setModel(m_collectsModel);
    m_collectsGrid->setLoadMoreEnabled(false);
    m_fanGroups = new RefreshListView(m_pages);
    m_fanGroups->setObjectName(QStringLiteral("peopleFanGroups"));
    m_fanGroups->setFrameShape(QFrame::NoFrame);
    m_fanGroups->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_fanGroups->setSelectionMode(QAbstractItemView::NoSelection);
    m_fanGroups->setUniformItemSizes(true);
    QPalette listPalette = m_fanGroups->palette();
    listPalette.setColor(QPalette::Base, theme.card);
    m_fanGroups->setPalette(listPalette);
    m_fanGroupsModel = new FanGroupModel(this);
    m_fanGroupsDelegate = new FanGroupDelegate(m_fanGroups);
    m_fanGroups->setModel(m_fanGroupsModel);
    m_fanGroups->setItemDelegate(m_fanGroupsDelegate);
    {
        QPointer<OtherDynamicsPeopleInfo> self(this);
        // Unlike the grids' loaders this action returns no rows. They arrive later through
        // fanGroupsChanged and showFanGroups, because refreshPage starts the group load without
        // waiting for it.
        m_fanGroups->setRefreshAction([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->refreshPage();
        });
    }
    m_pages->addWidget(m_postsGrid);
    m_pages->addWidget(m_fanGroups);
    m_pages->addWidget(m_collectsGrid);
    // The filter sits on the viewports, since a scroll area receives its wheel events there. It
    // sees them before the list scrolls and can give the distance to the header first.
    for (QAbstractScrollArea *list :
         {static_cast<QAbstractScrollArea *>(m_postsGrid), static_cast<QAbstractScrollArea *>(m_fanGroups),
          static_cast<QAbstractScrollArea *>(m_collectsGrid)})
        list->viewport()->installEventFilter(this);

    // App bar over the header: back, and more (the report panel); darker as the header goes up.
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("peopleAppBar"));
    // The bar is a plain widget; its darkening background is painted in eventFilter.
    m_appBar->installEventFilter(this);
    auto *barRow = new QHBoxLayout(m_appBar);
    barRow->setContentsMargins(4, 0, 4, 0);
    QToolButton *back = barButton(m_appBar, people_tabs::icon(people_tabs::Icon::back, Qt::white),
                                  QStringLiteral("peopleBack"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this);
    });
    barRow->addWidget(back);
    barRow->addStretch(1);
    m_more = barButton(m_appBar, people_tabs::icon(people_tabs::Icon::more, Qt::white),
                       QStringLiteral("peopleMore"));
    barRow->addWidget(m_more);

    connect(m_vm, &OtherDynamicPeopleInfoVm::personChanged, this, &OtherDynamicsPeopleInfo::showPerson);
    connect(m_vm, &OtherDynamicPeopleInfoVm::countersChanged, this, &OtherDynamicsPeopleInfo::showCounters);
    connect(m_vm, &OtherDynamicPeopleInfoVm::postsChanged, this, &OtherDynamicsPeopleInfo::showPosts);
    connect(m_vm, &OtherDynamicPeopleInfoVm::collectsChanged, this, &OtherDynamicsPeopleInfo::showCollects);
    connect(m_vm, &OtherDynamicPeopleInfoVm::fanGroupsChanged, this, &OtherDynamicsPeopleInfo::showFanGroups);
    // The new opacity becomes visible through a repaint, in which eventFilter asks the view-model
    // for it. The overload is named because QWidget::update has several forms.
    connect(m_vm, &OtherDynamicPeopleInfoVm::appBarOpacityChanged, m_appBar, qOverload<>(&QWidget::update));
    connect(m_tabs, &QTabBar::currentChanged, this, &OtherDynamicsPeopleInfo::onTab);
    connect(m_follow, &QPushButton::clicked, this,
            [this] { startDetached(m_vm->subscribe(), "people: follow"); });
    connect(m_chat, &QPushButton::clicked, this, &OtherDynamicsPeopleInfo::openChat);
    connect(m_counters[0], &QPushButton::clicked, this, [this] { openFollows(0); });
    connect(m_counters[1], &QPushButton::clicked, this, [this] { openFollows(1); });
    connect(m_counters[2], &QPushButton::clicked, this, &OtherDynamicsPeopleInfo::showZanDialog);
    connect(m_more, &QToolButton::clicked, this, &OtherDynamicsPeopleInfo::showReportPanel);
    connect(m_search, &QToolButton::clicked, this, &OtherDynamicsPeopleInfo::openSearch);
    connect(m_fanGroupsDelegate, &RowDelegate::regionClicked, this,
            &OtherDynamicsPeopleInfo::onFanGroupClicked);
    // An avatar can arrive after its row was painted, so the viewport is painted again. All
    // visible rows are repainted, as the signal is not traced back to one row.
    connect(m_fanGroupsDelegate->avatars(), &RowAvatarCache::loaded, m_fanGroups->viewport(),
            qOverload<>(&QWidget::update));

    m_settle = new QTimer(this);
    // Fires once per start, and a new start before that begins the wait again. onTab relies on
    // this to report a quick run of tab changes as one.
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, &OtherDynamicsPeopleInfo::onTabSettled);

    m_search->setVisible(bool(searchOpener()));
    resize(400, 800);
    showPerson();
    showCounters();
    // Comes after the connections and the first fill, so that a signal sent early by init reaches
    // its slot and the page already shows what the caller knew.
    startDetached(m_vm->init(), "people: init");
}

OtherDynamicsPeopleInfo::~OtherDynamicsPeopleInfo() = default;

const DynamicsUserHomeInfo &OtherDynamicsPeopleInfo::counters() const
{
    return m_vm->counters();
}

// 12 on the third tab, 10 otherwise. The second tab would also give 10, but onTab hides the search
// icon there.
int OtherDynamicsPeopleInfo::searchKind() const
{
    return m_tabs->currentIndex() == 2 ? 12 : 10;
}

// Works without a person as well: the account line then shows its label alone and the signature
// the text for none, so the constructor can call it before anything is loaded.
void OtherDynamicsPeopleInfo::showPerson()
{
    const auto &person = m_vm->person();
    m_name->setText(m_vm->displayName());
    m_account->setText(S::current()->my_account() + QStringLiteral(" ") +
                       (person ? person->accountNumber.value_or(QString()) : QString()));
    const QString sign = person ? person->whatsUp.value_or(QString()) : QString();
    m_sign->setText(sign.isEmpty() ? S::current()->dynamics_no_sign() : sign);
    // Only the text "1" gives the ♂ badge; any other value, a missing one or no person at all
    // gives ♀. A missing age is shown as 18.
    const bool man = person && person->user_sex.value_or(QString()) == QLatin1String("1");
    const QString age = person && person->age ? QString::number(*person->age) : QStringLiteral("18");
    m_sex->setText((man ? QStringLiteral("♂") : QStringLiteral("♀")) + QStringLiteral(" ") + S::current()->dynamics_age(age));
    m_sex->setStyleSheet(man ? QStringLiteral("color: #5BB8F5; background: rgba(255,255,255,0.9);"
                                              " border-radius: 9px; padding: 1px 8px;")
                             : QStringLiteral("color: #F57EB6; background: rgba(255,255,255,0.9);"
                                              " border-radius: 9px; padding: 1px 8px;"));
    showCounters();
}

void OtherDynamicsPeopleInfo::showCounters()
{
    using namespace people_info_page;
    const S &s = *S::current();
    const DynamicsUserHomeInfo &c = m_vm->counters();
    m_counters[0]->setText(count(c.subCount) + QStringLiteral("\n") + s.dynamics_follow());
    m_counters[1]->setText(count(c.funsCount) + QStringLiteral("\n") + s.dynamics_fan());
    m_counters[2]->setText(count(c.likeCount) + QStringLiteral("\n") + s.dynamics_like());
    // On one's own page there is nobody to follow or to write to, so both buttons are hidden. The
    // check is repeated at each call, in step with the counters.
    const bool other = !m_vm->isOwn();
    m_follow->setVisible(other);
    m_chat->setVisible(other);
    // Whether the person is followed is read from the counters too, so countersChanged is enough
    // to switch the button's text and colour after a follow.
    m_follow->setText(c.followed() ? s.dynamics_followed_by() : s.dynamics_follow());
    m_follow->setStyleSheet(
        c.followed() ? QStringLiteral("QPushButton { color: white; background: #9E9E9E; border: none;"
                                      " border-radius: 16px; }")
                     : QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                      " border-radius: 16px; }")
                           .arg(theme_constants::accentColor.name()));
    if (auto *background = m_header->findChild<CachedNetworkImage *>(QStringLiteral("peopleBackground"))) {
        const QString image = c.backgroudImage.value_or(QString());
        // An address that is absent or holds only spaces is passed on as empty and is not
        // converted.
        background->setUrl(image.trimmed().isEmpty() ? QString() : OssImageUtil::convertUrl(image));
    }
}

// Fills the grid whenever the view-model's list changes, also when the refresh came from another
// tab. The grid's own loader takes the same list, so both ways end in the same rows.
void OtherDynamicsPeopleInfo::showPosts()
{
    m_postsModel->setRecords(people_info_page::cellsOf(m_vm->posts()));
}

void OtherDynamicsPeopleInfo::showCollects()
{
    m_collectsModel->setRecords(people_info_page::cellsOf(m_vm->collectList()));
}

void OtherDynamicsPeopleInfo::showFanGroups()
{
    m_fanGroupsModel->setGroups(m_vm->fanGroups());
}

void OtherDynamicsPeopleInfo::onTab(int index)
{
    // QTabBar reports -1 when no tab is current; neither the pages nor the kinds have such an
    // index.
    if (index < 0 || index > 2)
        return;
    m_pages->setCurrentIndex(index);
    // There is no search on the fan groups tab, and none on the others while no opener is set.
    m_search->setVisible(bool(people_info_page::searchOpener()) && index != 1);
    // The kind follows once the change settles: one that is taken back in time reports the tab it ends on.
    m_settle->start(settleMs);
}

// Reads the tab current now and not the one that started the timer. With settleMs at 200, a change
// from tab 0 to 2 at 0 ms and back at 100 ms restarts the wait; it fires at 300 ms and reports tab
// 0, and tab 2 is never reported.
void OtherDynamicsPeopleInfo::onTabSettled()
{
    static constexpr OtherDynamicPeopleInfoVm::Kind kinds[] = {
        OtherDynamicPeopleInfoVm::notes, OtherDynamicPeopleInfoVm::fans, OtherDynamicPeopleInfoVm::collects};
    static const char *const names[] = {"notes", "fans", "collects"};
    const int index = m_tabs->currentIndex();
    if (index < 0 || index > 2)
        return;
    m_vm->setKind(kinds[index]);
    m_vm->onTap(QLatin1String(names[index]));
}

// The shared refresh of all three lists. It ends when onRefresh does; the fan groups then load on
// their own, so a slow group request does not hold up the pull.
QCoro::Task<void> OtherDynamicsPeopleInfo::refreshPage()
{
    // Closing the page during the wait deletes the page and its view-model, so m_vm may be used
    // afterwards only behind this guard.
    QPointer<OtherDynamicsPeopleInfo> self(this);
    co_await m_vm->onRefresh();
    if (self)
        startDetached(m_vm->loadGroupList(), "people: fan groups");
}

void OtherDynamicsPeopleInfo::openChat()
{
    SessionEntity session;
    // A chat with one person is opened with 0 and the Chat page; onFanGroupClicked uses 2 and
    // ChatGroup. Type and page have to be changed together.
    session.chatType = 0;
    session.id = m_vm->userId();
    session.nickName = m_vm->displayName();
    session.deleted = false;
    startDetached(RouterManager::navigateTo(this, new Chat(QVariant::fromValue(session))), "people: chat");
}

// `type` is 0 from the follows counter and 1 from the fans counter, as connected in the
// constructor.
void OtherDynamicsPeopleInfo::openFollows(int type)
{
    startDetached(RouterManager::navigateTo(this, new FollowView(type, m_vm->userId(), m_vm->displayName())),
                  "people: follow list");
}

void OtherDynamicsPeopleInfo::showZanDialog()
{
    startDetached(Navigator::showDialog(this, new PeopleLikesDialog(m_vm->counters())), "people: likes");
}

void OtherDynamicsPeopleInfo::showReportPanel()
{
    auto *sheet = new ChoiceSheet(ChoiceSheet::kHeight - 60);
    sheet->setObjectName(QStringLiteral("PeopleReportSheet"));
    // The row acts from the page: the panel is gone by then.
    QPointer<OtherDynamicsPeopleInfo> page(this);
    sheet->addRow(S::current()->contact_report(), QStringLiteral("peopleReport"), [page] {
        if (page)
            ReportSelectView::openWorkReport(page, page->m_vm->userId(), ReportWorkType::yh);
    });
    sheet->addDivider(8);
    sheet->addRow(S::current()->cancel(), QStringLiteral("peopleReportCancel"), nullptr, true);
    startDetached(Navigator::showBottomSheet(this, sheet), "people: report panel");
}

void OtherDynamicsPeopleInfo::openSearch()
{
    // Asked for again at the click, because the opener may have been replaced or cleared since the
    // icon was last shown or hidden.
    if (const auto &opener = people_info_page::searchOpener())
        opener(this, searchKind(), m_vm->userId());
}

void OtherDynamicsPeopleInfo::onFanGroupClicked(const QModelIndex &index, const QString &region)
{
    const Json *group = m_fanGroupsModel->groupAt(index);
    // Only the "chat" region of a row opens the group. Other regions, and an index without a group
    // behind it, do nothing.
    if (!group || region != QStringLiteral("chat"))
        return;
    SessionEntity session;
    session.chatType = 2;
    session.id = json_util::idText(*group, "g_id");
    session.nickName = json_util::text(*group, "g_name");
    session.deleted = false;
    startDetached(RouterManager::navigateTo(this, new ChatGroup(QVariant::fromValue(session))),
                  "people: group");
}

QWidget *OtherDynamicsPeopleInfo::currentList() const
{
    return m_pages->currentWidget();
}

// Moves the header to `offset` pixels above its resting place. The range runs from 0, the whole
// header in view, to kHeaderHeight - kAppBarHeight, where just the strip behind the app bar is
// left. Values outside are clamped, so callers need not check.
void OtherDynamicsPeopleInfo::setHeaderOffset(int offset)
{
    const int clamped = std::clamp(offset, 0, kHeaderHeight - kAppBarHeight);
    // An unchanged offset causes no new layout and no onScroll, as when the wheel keeps turning
    // with the header already at its end.
    if (clamped == m_headerOffset)
        return;
    m_headerOffset = clamped;
    placeParts();
    m_vm->onScroll(m_headerOffset);
}

// Moves the page by `dy` pixels, positive towards the end of the list. Going down, the header
// gives way first: with 30 pixels left to hide, 60 hide those 30 and scroll the list by 30. Going
// up, the list goes first: at position 20, -60 takes it to 0 and brings back 40 pixels of header.
// What neither can use is dropped.
void OtherDynamicsPeopleInfo::scrollPage(int dy)
{
    auto *list = qobject_cast<QAbstractScrollArea *>(currentList());
    QScrollBar *bar = list ? list->verticalScrollBar() : nullptr;
    if (dy > 0) {
        // Becomes 0 once the header is fully up, and then the whole distance goes to the list. The
        // scroll bar itself stops at its end.
        const int header = std::min(dy, kHeaderHeight - kAppBarHeight - m_headerOffset);
        setHeaderOffset(m_headerOffset + header);
        if (bar && dy > header)
            bar->setValue(bar->value() + dy - header);
    } else if (dy < 0) {
        const int up = -dy;
        // Takes no more than the list is scrolled, so the rest is known exactly and can go to the
        // header. Without a list all of it goes there.
        const int fromList = bar ? std::min(up, bar->value()) : 0;
        if (bar)
            bar->setValue(bar->value() - fromList);
        setHeaderOffset(m_headerOffset - (up - fromList));
    }
}

void OtherDynamicsPeopleInfo::placeParts()
{
    const int w = width();
    // The header is shifted, not shrunk: its height stays kHeaderHeight, so its contents are not
    // squeezed while it slides out at the top.
    m_header->setGeometry(0, -m_headerOffset, w, kHeaderHeight);
    const int tabTop = kHeaderHeight - m_headerOffset;
    m_tabRow->setGeometry(0, tabTop, w, kTabBarHeight);
    // The list gains the height the header gives up. The lower bound of 0 covers a page too short
    // for header and tabs, where the difference would be negative.
    m_pages->setGeometry(0, tabTop + kTabBarHeight, w, std::max(0, height() - tabTop - kTabBarHeight));
    m_appBar->setGeometry(0, 0, w, kAppBarHeight);
    // The bar overlaps the header, so it has to be on top to be seen and clicked.
    m_appBar->raise();
    for (QWidget *child : m_header->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == QLatin1String("peopleBackground") ||
            child->objectName() == QLatin1String("peopleShade"))
            child->setGeometry(0, 0, w, kHeaderHeight);
    }
    // Keeps the picture at the bottom of the stack, under the shade and the white texts.
    if (auto *background = m_header->findChild<QWidget *>(QStringLiteral("peopleBackground")))
        background->lower();
}

void OtherDynamicsPeopleInfo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

bool OtherDynamicsPeopleInfo::eventFilter(QObject *watched, QEvent *event)
{
    // The app bar and the shade are plain widgets without a paintEvent of their own, so they are
    // painted here. Returning false lets the event go on; child widgets such as the bar's buttons
    // are painted afterwards and stay on top.
    if (event->type() == QEvent::Paint) {
        if (watched == m_appBar) {
            QPainter painter(m_appBar);
            // Turns an opacity from 0 to 1 into an alpha from 0 to 255, rounded: 0.5 gives 127.5
            // and so 128.
            painter.fillRect(m_appBar->rect(),
                             QColor(0, 0, 0, int(std::lround(m_vm->appBarOpacity() * 255))));
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->objectName() == QLatin1String("peopleShade")) {
            QPainter painter(widget);
            QLinearGradient shade(0, 0, 0, widget->height());
            shade.setColorAt(0.0, QColor(0, 0, 0, 60));
            shade.setColorAt(1.0, QColor(0, 0, 0, 170));
            painter.fillRect(widget->rect(), shade);
            return false;
        }
    }
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Gives the distance in scrollPage's direction, so both deltas change sign. A touchpad's
        // pixel delta is taken as it is; otherwise a wheel notch, 120 units in Qt, becomes
        // kSearchWheelStep: -120 gives 120 * 60 / 120 = 60 pixels down.
        const int notchPixels = wheel->pixelDelta().isNull()
                                    ? -wheel->angleDelta().y() * people_info_page::kSearchWheelStep / 120
                                    : -wheel->pixelDelta().y();
        // A purely sideways turn, or one so small that the division gives 0, is left to the widget
        // beneath.
        if (notchPixels == 0)
            return false;
        auto *list = qobject_cast<QAbstractScrollArea *>(currentList());
        const bool listAtTop = !list || list->verticalScrollBar()->value() == 0;
        const bool overHeader = watched == m_header;
        // Down: the header goes up first. Up: the list first, then the header comes back; with the header
        // all there, a list at its top takes the wheel as a pull.
        if (notchPixels > 0 && m_headerOffset < kHeaderHeight - kAppBarHeight) {
            scrollPage(notchPixels);
            return true;
        }
        // The way back: only a list that already stands at its top lets the header return. Over a
        // list further down, the event goes on to the list, which scrolls itself, and a later turn
        // reaches the header.
        if (notchPixels < 0 && listAtTop && m_headerOffset > 0) {
            scrollPage(notchPixels);
            return true;
        }
        // The header cannot scroll by itself, so turns over it that are still left are passed on
        // to the current list. Over a list the event falls through to the list's own handling,
        // which includes the pull at its top.
        if (overHeader) {
            scrollPage(notchPixels);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
