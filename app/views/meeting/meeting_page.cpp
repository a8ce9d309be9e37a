/*
 * Runs the meeting lobby: the signed-in user, four entry buttons, and a stack that shows either a
 * spinner or the list of meetings. _loadMeetingList() fetches the rooms, meetingRoomsOf() decodes
 * them, setMeetings() fills the model, and showListArea() picks what is visible. A click on a card
 * goes through cardClicked() to _joinMeeting(), where m_joiningCodes both blocks a second join and
 * drives the badge. The coroutines can outlast the page, so after a wait they test a QPointer
 * before they use it again.
 */
#include "app/views/meeting/meeting_page.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/spin_kit_circle.h"
#include "app/components/theme_divider.h"
#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/meeting/history_meeting_page.h"
#include "app/views/meeting/join_meeting_dialog_content.h"
#include "app/views/meeting/meeting_card_delegate.h"
#include "app/views/meeting/meeting_list_model.h"
#include "app/views/meeting/quick_meeting_page.h"
#include "app/views/meeting/schedule_meeting_page_new.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/entity/room_list_entity.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "l10n/s.h"

// Outside the anonymous namespace: the resource's initialiser is a global function.
static void initMeetingLobbyIcons()
{
    Q_INIT_RESOURCE(meeting_lobby_icons);
}

namespace {

const QColor kLobbyAccent(0x00, 0x63, 0xFF);
const QColor kLobbyGrey(0x99, 0x99, 0x99);
// Fixed because the empty state is laid out as the list's leading widget, with stretches that
// centre its contents within this height.
constexpr int kEmptyStateHeight = 320;

QString myUid()
{
    return UserInfoVm::instance().currentUser().uid();
}

QIcon meetingPicture(const char *name)
{
    // Registers the resource before the path below is looked up.
    initMeetingLobbyIcons();
    return QIcon(QStringLiteral(":/assets/images/meeting/%1.svg").arg(QLatin1String(name)));
}

QLabel *greyLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    // The theme's style sheet colours labels; this one stays grey in both themes.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kLobbyGrey.name()));
    return label;
}

} // namespace

MeetingPage::MeetingPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MeetingPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new FNavBar(S::current()->meeting_title(), this);
    bar->setLeading(FNavBar::backButton());
    column->addWidget(bar);

    // The signed-in user, not tappable.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 14);
    header->setSpacing(12);
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    header->addWidget(new HttpHeaderNetWorkImage(me.uid(), 52, 52, {}, this));
    // A missing nickname and an empty one both end in the fallback text.
    const QString nickname = me.nickname.value_or(QString());
    m_nickname = new QLabel(nickname.isEmpty() ? S::current()->meeting_no_nickname() : nickname, this);
    m_nickname->setObjectName(QStringLiteral("meetingNickname"));
    m_nickname->setTextFormat(Qt::PlainText);
    QFont nameFont = m_nickname->font();
    nameFont.setPixelSize(20);
    nameFont.setWeight(QFont::DemiBold);
    m_nickname->setFont(nameFont);
    header->addWidget(m_nickname, 1);
    column->addLayout(header);

    // The four entries: the whole entry (picture and label) is one button.
    auto *entries = new QHBoxLayout;
    entries->setContentsMargins(8, 4, 8, 14);
    entries->setSpacing(0);
    using Text = QString (S::*)() const;
    // Each entry holds a pointer to a translation getter, called on the current language object
    // when its button is made. The order matters: the connections further down address the buttons
    // by position, 0 join, 1 quick, 2 schedule, 3 history.
    const struct {
        Text label;
        const char *picture;
    } kEntries[] = {{&S::meeting_join, "icon_jrhy"},
                    {&S::meeting_quick, "icon_kshy"},
                    {&S::meeting_schedule, "icon_lshy"},
                    {&S::meeting_history, "icon_ydhy"}};
    for (const auto &entry : kEntries) {
        auto *button = new QToolButton(this);
        button->setText((S::current()->*entry.label)());
        button->setIcon(meetingPicture(entry.picture));
        button->setIconSize(QSize(44, 44));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        entries->addWidget(button, 1);
        m_entries.append(button);
    }
    column->addLayout(entries);
    connect(m_entries[0], &QToolButton::clicked, this, [this] { _showJoinMeetingDialog(this); });
    connect(m_entries[1], &QToolButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new QuickMeetingPage), "MeetingPage: quick meeting");
    });
    connect(m_entries[2], &QToolButton::clicked, this,
            [this] { startDetached(scheduleMeeting(), "MeetingPage: scheduled meeting"); });
    connect(m_entries[3], &QToolButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new HistoryMeetingPage), "MeetingPage: history");
    });

    column->addWidget(new ThemeDivider(this));

    m_area = new QStackedWidget(this);
    m_indicator = new QWidget(m_area);
    m_indicator->setObjectName(QStringLiteral("meetingLoading"));
    auto *indicatorLayout = new QVBoxLayout(m_indicator);
    indicatorLayout->addWidget(new SpinKitCircle(kLobbyAccent, 32, 1200, m_indicator), 0, Qt::AlignCenter);
    m_area->addWidget(m_indicator);

    // The page is the parent of model and delegate because a view does not take ownership of
    // either.
    m_model = new MeetingListModel(this);
    m_delegate = new MeetingCardDelegate(this);
    m_list = new RefreshListView(m_area);
    m_list->setObjectName(QStringLiteral("meetingList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    // The load asks for page 1 alone, so scrolling to the end has nothing more to fetch.
    m_list->setLoadMoreEnabled(false);
    // Passing false keeps the list on screen during a pull instead of swapping it for the spinner.
    // The guarded pointer covers an action that fires after the page is gone.
    m_list->setRefreshAction([guard = QPointer<MeetingPage>(this)]() -> QCoro::Task<void> {
        if (guard)
            co_await guard->_loadMeetingList(false);
    });
    // Without meetings the empty state stands where the rows would, so a pull still refreshes.
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("meetingEmpty"));
    m_empty->setFixedHeight(kEmptyStateHeight);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    auto *picture = new QLabel(m_empty);
    picture->setPixmap(meetingPicture("img_empty").pixmap(QSize(160, 120)));
    picture->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(picture);
    emptyLayout->addWidget(greyLabel(S::current()->meeting_no_info(), 14, m_empty));
    emptyLayout->addStretch(1);
    // showListArea() decides when it appears.
    m_empty->hide();
    m_list->setLeadingWidget(m_empty);
    m_area->addWidget(m_list);
    column->addWidget(m_area, 1);
    // The region's name is ignored, so a click on any reported region stands for its row;
    // cardClicked() filters out the date line.
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &) { cardClicked(index); });

    // Comes after the model, the list and the empty state exist, since showListArea() uses them
    // all; the first load reaches it too.
    showListArea();
    startDetached(_loadMeetingList(), "MeetingPage: first load");
}

MeetingPage::~MeetingPage() = default;

const std::vector<voice_live::RoomInfoEntity> &MeetingPage::meetings() const
{
    return m_model->meetings();
}

QWidget *MeetingPage::currentListArea() const
{
    return m_area->currentWidget();
}

void MeetingPage::setLoading(bool loading)
{
    m_loading = loading;
    showListArea();
}

void MeetingPage::setMeetings(std::vector<voice_live::RoomInfoEntity> meetings)
{
    // The day is taken from the app's clock at the time the records arrive, and the model shows it
    // in the date line.
    m_model->setMeetings(std::move(meetings), app_clock::now().date());
    showListArea();
}

void MeetingPage::showListArea()
{
    // Loading takes precedence over the records. The empty state needs both: loading finished and
    // no meetings.
    m_area->setCurrentWidget(m_loading ? m_indicator : static_cast<QWidget *>(m_list));
    m_empty->setVisible(!m_loading && m_model->meetings().empty());
}

void MeetingPage::setJoining(const QString &code, bool joining)
{
    if (joining)
        m_joiningCodes.insert(code);
    else
        m_joiningCodes.remove(code);
    // The page's set is the source; the model receives the whole set each time and repaints badges
    // if it changed.
    m_model->setJoiningCodes(m_joiningCodes);
}

QCoro::Task<void> MeetingPage::_loadMeetingList(bool showLoading)
{
    const QPointer<MeetingPage> guard(this);
    if (showLoading)
        setLoading(true);
    const QString uid = myUid();
    // Without a user id there is nobody to ask for, so the list is emptied and no request is sent.
    // The spinner is still taken down if this call put it up.
    if (uid.isEmpty()) {
        setMeetings({});
        if (showLoading)
            setLoading(false);
        co_return;
    }
    const QString today = app_clock::now().date().toString(QStringLiteral("yyyy-MM-dd"));
    const BaseResponse reply =
        co_await voice_live::ApiVoiceLive::instance().getRoomList(1, kPageSize, uid, QString(), today);
    if (!guard)
        co_return;
    // A refused or unreadable reply is shown as no meetings and replaces the earlier rows. The
    // records go in while the spinner is still up, so the old list or the empty state does not
    // flash before the new rows.
    setMeetings(meetingRoomsOf(reply).value_or(std::vector<voice_live::RoomInfoEntity>{}));
    if (showLoading)
        setLoading(false);
}

void MeetingPage::cardClicked(const QModelIndex &index)
{
    // Null for the date line, which is thereby not clickable.
    const voice_live::RoomInfoEntity *room = MeetingListModel::recordAt(index);
    if (!room || !index.data(MeetingListModel::JoinableRole).toBool())
        return;
    // _joinMeeting() takes the record by value, so the coroutine keeps its own copy. The pointer
    // leads into the model's vector and would dangle if a refresh replaced the records during a
    // wait.
    startDetached(_joinMeeting(*room), "MeetingPage: join");
}

QCoro::Task<void> MeetingPage::_joinMeeting(voice_live::RoomInfoEntity record)
{
    const QString code = record.roomCode.value_or(QString());
    // A meeting without a code cannot be joined, and a code already in the set has a join under
    // way.
    if (code.isEmpty() || m_joiningCodes.contains(code))
        co_return;
    const QString uid = myUid();
    const QPointer<MeetingPage> guard(this);
    // Someone else's meeting is handed to the router with its code. The steps below, from the
    // check for a running room to the join request, are for the user's own meetings.
    if (record.userId != uid) {
        co_await OtherDynamicsPeopleInfoRouter::goToLiveRoom(this, code, QStringLiteral(""));
        co_return;
    }
    // A second screen over a meeting that runs (minimised or not) would show that room, not this one.
    if (VideoChatVM::instance().roomInProgress()) {
        TextToast::show(this, S::current()->meeting_in_room_already());
        co_return;
    }
    // The code is marked before the gate is asked, so a second tap meanwhile finds the join under way.
    setJoining(code, true);
    // Takes the mark off again on every way out from here: the gate refusing, the join failing, an
    // exception, or the normal end. The destructor may run after the page is gone, hence the
    // guarded pointer.
    struct Unmark {
        QPointer<MeetingPage> page;
        QString code;
        ~Unmark()
        {
            if (page)
                page->setJoining(code, false);
        }
    } unmark{guard, code};
    const bool allowed = co_await YouthModeService::instance().allowFeature(this, S::current()->youth_feature_live());
    if (!allowed || !guard)
        co_return;
    const BaseResponse joined = co_await voice_live::ApiVoiceLive::instance().joinRoom(code, uid, QString());
    // The room opens once the service has accepted the join and while the lobby still exists to
    // navigate from.
    if (!joined.isSuccess() || !guard)
        co_return;
    // The wait lasts until the room page is left, so the card stays marked as joining for that
    // time.
    co_await RouterManager::navigateTo(
        this, new voice_live::LiveAudioRoom(true, record.roomNo.value_or(QStringLiteral("")), code));
    if (guard)
        startDetached(guard->_loadMeetingList(), "MeetingPage: reload after the room");
}

void MeetingPage::_showJoinMeetingDialog(QWidget *context)
{
    // The dialog may sit on the window's navigator and outlive the lobby; its callback then does
    // nothing.
    const QPointer<MeetingPage> lobby(this);
    auto *dialog = new JoinMeetingDialogContent([lobby](const QString &number, const QString &password) {
        if (lobby)
            startDetached(OtherDynamicsPeopleInfoRouter::goToLiveRoom(lobby, number, password),
                          "MeetingPage: join by number");
    });
    NavigatorDialogOptions options;
    // The context decides which navigator carries the dialog, by the same rule the form sheets
    // use.
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    startDetached(Navigator::showDialog(context, dialog, options), "MeetingPage: join dialog");
}

QCoro::Task<void> MeetingPage::scheduleMeeting()
{
    const QPointer<MeetingPage> guard(this);
    const std::optional<QVariant> result =
        co_await RouterManager::navigateTo(this, new ScheduleMeetingPageNew);
    // Reloads when the page closed with a true result. Leaving it without a result, or with false,
    // keeps the current list.
    if (guard && result && result->toBool())
        co_await guard->_loadMeetingList();
}
