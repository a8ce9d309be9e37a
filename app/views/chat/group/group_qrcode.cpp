/*
 * Shows a card with the open group's avatar, name and QR code, and saves that card as an image.
 * The constructor draws a first code from the group id alone, then starts _loadQrData, which waits
 * for the base address, sets the final text and emits qrDataLoaded. A click on the save box runs
 * save, which reports the path through saveFinished. Both coroutines watch the page through a
 * QPointer, since it may be closed while they wait.
 */
#include "app/views/chat/group/group_qrcode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/qr_code_view.h"
#include "app/utils/detached_task.h"
#include "app/utils/http_group_header_net_work_image.h"
#include "app/utils/other_utils.h"
#include "app/utils/utils.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/contact/utils/qr_data_util.h"
#include "app/views/contact/utils/qr_suc_entity.h"
#include "app/views/contact/widget/qr_card.h"
#include "l10n/s.h"

namespace {

constexpr int kGroupQrAvatar = 50;
constexpr int kGroupQrNameLimit = 12;

// Answers "" when GroupVm holds no group; _loadQrData takes that as the sign to use the route
// argument.
QString openGroupId()
{
    const auto &group = GroupVm::instance().groupInfo();
    return group ? group->gid() : QString();
}

} // namespace

GroupQrcode::GroupQrcode(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("GroupQrcode"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->chat_group_info_qr(), this);
    m_navBar->setLeading(FNavBar::backButton());
    page->addWidget(m_navBar);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 40, 0, 0);
    column->setSpacing(0);
    m_card = new QrCard(S::current()->group_qr_code_tip(), content);
    const auto &group = GroupVm::instance().groupInfo();
    const QString gid = openGroupId();
    m_card->header()->addWidget(
        new HttpGroupHeaderNetWorkImage(gid, QString(), kGroupQrAvatar, kGroupQrAvatar, m_card), 0,
        Qt::AlignVCenter);
    const QString name = group ? group->g_name.value_or(QString()) : QString();
    m_name = contact_page_kit::text(Utils::truncateText(name, kGroupQrNameLimit), 16, m_card);
    m_name->setObjectName(QStringLiteral("groupQrName"));
    m_card->header()->addWidget(m_name, 1, Qt::AlignVCenter);
    // The entity's JSON without the base address fills the code at once, so the card is not blank
    // while _loadQrData waits.
    m_card->code()->setText(QrSucEntity{QrSucEntity::kGroup, gid}.toJsonText());
    auto *cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(25, 0, 25, 0);
    cardRow->addWidget(m_card);
    column->addLayout(cardRow);
    column->addStretch(1);
    auto *saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(0, 0, 25, 130);
    saveRow->addStretch(1);
    m_save = new QrSaveBox(content);
    saveRow->addWidget(m_save);
    column->addLayout(saveRow);
    page->addWidget(content, 1);

    connect(m_save, &QrSaveBox::saveClicked, this, [this] { startDetached(save(), "GroupQrcode: save"); });
    // Started last because the task writes to m_card, which must exist by then.
    startDetached(_loadQrData(), "GroupQrcode: payload");
}

QString GroupQrcode::qrText() const
{
    return m_card->code()->text();
}

QCoro::Task<void> GroupQrcode::_loadQrData()
{
    QPointer<GroupQrcode> self(this);
    // The id is settled before the wait, so a change of the open group meanwhile does not alter
    // this page's code. With no open group, an argument of 42 gives "42".
    QString id = openGroupId();
    if (id.isEmpty() && m_argument && !m_argument->isNull())
        id = m_argument->toString();
    const QrSucEntity entity{QrSucEntity::kGroup, id};
    const std::optional<QString> base = co_await QrDataUtil::getQrBaseUri();
    // After the wait the page may be gone, and touching m_card would then read freed memory.
    if (!self)
        co_return;
    // The base may be absent; it is handed on as an optional, and payload settles the text for
    // both cases.
    m_card->code()->setText(QrDataUtil::payload(base, entity));
    emit qrDataLoaded();
}

QCoro::Task<QString> GroupQrcode::save()
{
    // Taken before the wait: afterwards `this` alone could not tell whether the page still exists.
    QPointer<GroupQrcode> self(this);
    const QString path = co_await OtherUtils::saveLocalImage(this, m_card);
    // Only the signal needs the page; the path is a local of the coroutine and reaches an awaiting
    // caller either way.
    if (self)
        emit self->saveFinished(path);
    co_return path;
}
