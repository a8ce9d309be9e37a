#include "app/dynamics/views/other_dynamics_people_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <vector>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/vm/other_dynamic_people_info_vm.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/chat.h"
#include "app/views/message/session_entity.h"

namespace {

constexpr int kAvatarSize = 64;

std::vector<PostCell> cellsOf(const QList<DynamicsDetailEntity> &posts)
{
    std::vector<PostCell> cells;
    cells.reserve(size_t(posts.size()));
    for (const DynamicsDetailEntity &post : posts)
        cells.push_back(PostCell::fromPost(post));
    return cells;
}

QString count(const std::optional<std::int64_t> &value)
{
    return QString::number(value.value_or(0));
}

} // namespace

OtherDynamicsPeopleInfo::OtherDynamicsPeopleInfo(QString userId, DynamicsUserHomeInfo counters,
                                                 QWidget *parent)
    : QWidget(parent), m_userId(std::move(userId))
{
    setObjectName(QStringLiteral("OtherDynamicsPeopleInfo"));
    setAutoFillBackground(true);
    m_vm = new OtherDynamicPeopleInfoVm(m_userId, std::move(counters), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_navBar = new FNavBar(QStringLiteral("动态"), this);
    column->addWidget(m_navBar);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("peopleHeader"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 8, 16, 8);
    auto *personRow = new QHBoxLayout();
    m_avatarSlot = new QWidget(header);
    m_avatarSlot->setFixedSize(kAvatarSize, kAvatarSize);
    auto *avatarLayout = new QVBoxLayout(m_avatarSlot);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    avatarLayout->addWidget(new HttpHeaderNetWorkImage(m_userId, kAvatarSize, kAvatarSize, {}, m_avatarSlot));
    personRow->addWidget(m_avatarSlot);
    auto *texts = new QVBoxLayout();
    m_name = new QLabel(header);
    m_name->setObjectName(QStringLiteral("peopleName"));
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(18);
    m_name->setFont(nameFont);
    m_account = new QLabel(header);
    m_sex = new QLabel(header);
    texts->addWidget(m_name);
    texts->addWidget(m_account);
    texts->addWidget(m_sex);
    personRow->addLayout(texts, 1);
    headerColumn->addLayout(personRow);
    m_sign = new QLabel(header);
    m_sign->setWordWrap(true);
    m_sign->setMaximumHeight(m_sign->fontMetrics().lineSpacing() * 2);
    headerColumn->addWidget(m_sign);
    auto *countersRow = new QHBoxLayout();
    m_countersLabel = new QLabel(header);
    m_countersLabel->setObjectName(QStringLiteral("peopleCounters"));
    countersRow->addWidget(m_countersLabel, 1);
    m_follow = new QPushButton(header);
    m_follow->setObjectName(QStringLiteral("peopleFollow"));
    m_follow->setCursor(Qt::PointingHandCursor);
    m_chat = new QPushButton(QStringLiteral("聊天"), header);
    m_chat->setObjectName(QStringLiteral("peopleChat"));
    m_chat->setCursor(Qt::PointingHandCursor);
    countersRow->addWidget(m_follow);
    countersRow->addWidget(m_chat);
    headerColumn->addLayout(countersRow);
    column->addWidget(header);

    m_tabs = new QTabBar(this);
    m_tabs->addTab(QStringLiteral("动态"));
    m_tabs->addTab(QStringLiteral("粉丝群"));
    m_tabs->addTab(QStringLiteral("收藏"));
    column->addWidget(m_tabs);

    m_pages = new QStackedWidget(this);
    m_postsModel = new PostGridModel({}, this);
    m_postsGrid = new PostGridView(PostCellDelegate::Variant::itemView, m_pages);
    m_postsGrid->setModel(m_postsModel);
    m_fanGroups = new QListWidget(m_pages);
    m_collectsModel = new PostGridModel({}, this);
    m_collectsGrid = new PostGridView(PostCellDelegate::Variant::itemView, m_pages);
    m_collectsGrid->setModel(m_collectsModel);
    m_pages->addWidget(m_postsGrid);
    m_pages->addWidget(m_fanGroups);
    m_pages->addWidget(m_collectsGrid);
    column->addWidget(m_pages, 1);

    connect(m_vm, &OtherDynamicPeopleInfoVm::personChanged, this, &OtherDynamicsPeopleInfo::showPerson);
    connect(m_vm, &OtherDynamicPeopleInfoVm::countersChanged, this, &OtherDynamicsPeopleInfo::showCounters);
    connect(m_vm, &OtherDynamicPeopleInfoVm::postsChanged, this, &OtherDynamicsPeopleInfo::showPosts);
    connect(m_vm, &OtherDynamicPeopleInfoVm::collectsChanged, this, &OtherDynamicsPeopleInfo::showCollects);
    connect(m_vm, &OtherDynamicPeopleInfoVm::fanGroupsChanged, this, &OtherDynamicsPeopleInfo::showFanGroups);
    connect(m_tabs, &QTabBar::currentChanged, this, &OtherDynamicsPeopleInfo::onTab);
    connect(m_follow, &QPushButton::clicked, this,
            [this] { startDetached(m_vm->subscribe(), "people: follow"); });
    connect(m_chat, &QPushButton::clicked, this, &OtherDynamicsPeopleInfo::openChat);

    showPerson();
    showCounters();
    startDetached(m_vm->init(), "people: init");
}

OtherDynamicsPeopleInfo::~OtherDynamicsPeopleInfo() = default;

const DynamicsUserHomeInfo &OtherDynamicsPeopleInfo::counters() const
{
    return m_vm->counters();
}

void OtherDynamicsPeopleInfo::showPerson()
{
    const auto &person = m_vm->person();
    m_name->setText(m_name->fontMetrics().elidedText(m_vm->displayName(), Qt::ElideRight, 240));
    m_account->setText(QStringLiteral("账号: ") +
                       (person ? person->accountNumber.value_or(QString()) : QString()));
    const QString sign = person ? person->whatsUp.value_or(QString()) : QString();
    m_sign->setText(sign.isEmpty() ? QStringLiteral("暂无简介") : sign);
    const bool man = person && person->user_sex.value_or(QString()) == QLatin1String("1");
    const QString age = person && person->age ? QString::number(*person->age) : QStringLiteral("18");
    m_sex->setText((man ? QStringLiteral("♂") : QStringLiteral("♀")) + QStringLiteral(" ") + age +
                   QStringLiteral("岁"));
    m_sex->setStyleSheet(man ? QStringLiteral("color: #5BB8F5;") : QStringLiteral("color: #F57EB6;"));
    m_chat->setVisible(!m_vm->isOwn());
    showCounters();
}

void OtherDynamicsPeopleInfo::showCounters()
{
    const DynamicsUserHomeInfo &c = m_vm->counters();
    m_countersLabel->setText(QStringLiteral("关注 %1  粉丝 %2  获赞 %3")
                                 .arg(count(c.subCount), count(c.funsCount), count(c.likeCount)));
    m_follow->setVisible(!m_vm->isOwn());
    m_follow->setText(c.followed() ? QStringLiteral("已关注") : QStringLiteral("关注"));
    m_follow->setStyleSheet(c.followed() ? QStringLiteral("color: grey;")
                                         : QStringLiteral("color: #FF4D6A;"));
}

void OtherDynamicsPeopleInfo::showPosts()
{
    m_postsModel->setRecords(cellsOf(m_vm->posts()));
}

void OtherDynamicsPeopleInfo::showCollects()
{
    m_collectsModel->setRecords(cellsOf(m_vm->collectList()));
}

void OtherDynamicsPeopleInfo::showFanGroups()
{
    m_fanGroups->clear();
    for (const Json &group : m_vm->fanGroups()) {
        const QString name = json_util::text(group, "g_name");
        m_fanGroups->addItem(name.left(10));
    }
}

void OtherDynamicsPeopleInfo::onTab(int index)
{
    static constexpr OtherDynamicPeopleInfoVm::Kind kinds[] = {
        OtherDynamicPeopleInfoVm::notes, OtherDynamicPeopleInfoVm::fans, OtherDynamicPeopleInfoVm::collects};
    if (index < 0 || index > 2)
        return;
    m_pages->setCurrentIndex(index);
    m_vm->setKind(kinds[index]);
    // The collects are asked for once, on the first visit to their tab.
    if (kinds[index] == OtherDynamicPeopleInfoVm::collects && m_vm->collectList().isEmpty() &&
        m_vm->collectPage() == 1)
        startDetached(m_vm->getNotesList(), "people: collects");
}

void OtherDynamicsPeopleInfo::openChat()
{
    SessionEntity session;
    session.chatType = 0;
    session.id = m_vm->userId();
    session.nickName = m_vm->displayName();
    session.deleted = false;
    startDetached(RouterManager::navigateTo(this, new Chat(QVariant::fromValue(session))), "people: chat");
}
