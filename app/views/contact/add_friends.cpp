/*
 * Builds the page that finds a user by phone or account number and shows the signed-in user's own
 * QR code and account number. The constructor fills the page at once from the record held by
 * UserInfoVm, then starts a task that replaces the text of the QR code when the base address
 * arrives. The button and Enter both run the same search coroutine, which compares the text with
 * the own record first and asks the service only when neither number matches. The searching flag
 * spans the request and the profile page it opens, so one search runs at a time. Code after a
 * suspension reaches the page through a QPointer, because the page may be closed meanwhile.
 */
#include "app/views/contact/add_friends.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/api/api_contact.h"
#include "app/components/f_nav_bar.h"
#include "app/components/qr_code_view.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/utils/clipboard_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/utils/qr_data_util.h"
#include "app/views/contact/utils/qr_suc_entity.h"
#include "app/views/message/index_icons.h"
#include "app/views/my/my_info.h"
#include "l10n/s.h"

namespace {

// Built anew at each call from the current record, so the first QR text and the later payload name
// the user signed in at that moment.
QrSucEntity addFriendsOwnEntity()
{
    QrSucEntity entity;
    entity.type = QrSucEntity::kUser;
    entity.content = UserInfoVm::instance().currentUser().uid();
    return entity;
}

// Two overlapping sheets: the copy mark after the account number.
QIcon addFriendsCopyIcon(const QColor &colour)
{
    // The mark is drawn at 28 by 28 pixels and tagged with a ratio of 2 at the end, which makes it
    // 14 by 14 logical pixels, the icon size the account line sets.
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(9, 9, 16, 16), 3, 3);
    painter.drawPolyline(
        QPolygonF{QPointF(5, 19), QPointF(3, 19), QPointF(3, 3), QPointF(19, 3), QPointF(19, 5)});
    painter.end();
    // The ratio is set after painting because it also scales a painter opened on the pixmap: set
    // earlier, the coordinates up to 25 would run past a 14-unit canvas.
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

} // namespace

AddFriends::AddFriends(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AddFriends"));
    const S &s = *S::current();
    const AuthedInfo &me = UserInfoVm::instance().currentUser();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(s.contact_add_friend(), this);
    column->addWidget(m_navBar);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 12);
    searchRow->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("add-friends-field"));
    m_field->setPlaceholderText(s.contact_add_friend_phone_and_account_tip());
    m_field->addAction(index_icons::icon(index_icons::Glyph::search, 16, QColor(0x99, 0x99, 0x99)),
                       QLineEdit::LeadingPosition);
    m_field->setStyleSheet(QStringLiteral("QLineEdit#add-friends-field { padding: 6px 8px; border: none; "
                                          "border-radius: 8px; background: rgba(127, 127, 127, 0.12); }"));
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { startDetached(_searchUser(), "AddFriends._searchUser"); });
    searchRow->addWidget(m_field, 1);
    m_searchButton = new QPushButton(s.search(), this);
    m_searchButton->setObjectName(QStringLiteral("add-friends-search"));
    m_searchButton->setFlat(true);
    m_searchButton->setCursor(Qt::PointingHandCursor);
    connect(m_searchButton, &QPushButton::clicked, this,
            [this] { startDetached(_searchUser(), "AddFriends._searchUser"); });
    searchRow->addWidget(m_searchButton);
    column->addLayout(searchRow);

    column->addSpacing(24);
    m_qr = new QrCodeView(kQrSide, this);
    m_qr->setObjectName(QStringLiteral("add-friends-qr"));
    m_qr->setFixedSize(kQrSide, kQrSide);
    // The plain entity is shown first so that the code is not blank while loadQrPayload waits for
    // the base address.
    m_qr->setText(addFriendsOwnEntity().toJsonText());
    column->addWidget(m_qr, 0, Qt::AlignHCenter);

    column->addSpacing(16);
    m_name = new QLabel(me.nickname.value_or(QString()), this);
    m_name->setObjectName(QStringLiteral("add-friends-name"));
    m_name->setTextFormat(Qt::PlainText);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(20);
    nameFont.setBold(true);
    m_name->setFont(nameFont);
    column->addWidget(m_name, 0, Qt::AlignHCenter);

    const QString account = me.accountNumber.value_or(QString());
    m_account = new QPushButton(s.my_account() + account, this);
    m_account->setObjectName(QStringLiteral("add-friends-account"));
    m_account->setFlat(true);
    m_account->setCursor(Qt::PointingHandCursor);
    m_account->setLayoutDirection(Qt::RightToLeft); // the copy icon follows the text
    m_account->setIcon(addFriendsCopyIcon(palette().color(QPalette::WindowText)));
    m_account->setIconSize(QSize(14, 14));
    // The lambda keeps its own copy of the number, so the clipboard gets the bare number without
    // the label shown before it.
    connect(m_account, &QPushButton::clicked, this, [account] { ClipboardUtil::setData(account); });
    column->addWidget(m_account, 0, Qt::AlignHCenter);
    column->addStretch(1);

    startDetached(loadQrPayload(), "AddFriends: QR payload");
}

// Replaces the first QR text with one built from the base address. The entity is taken before the
// wait, so a change of user during the wait does not alter it.
QCoro::Task<void> AddFriends::loadQrPayload()
{
    QPointer<AddFriends> self(this);
    const QrSucEntity entity = addFriendsOwnEntity();
    // The base may be absent; it is passed on as an optional and QrDataUtil::payload decides what
    // text results.
    const std::optional<QString> base = co_await QrDataUtil::getQrBaseUri();
    if (self)
        self->m_qr->setText(QrDataUtil::payload(base, entity));
}

// The flag and the button change together. The flag is what stops Enter in the field, which a
// disabled button does not block.
void AddFriends::setSearching(bool searching)
{
    m_searching = searching;
    m_searchButton->setEnabled(!searching);
}

QCoro::Task<void> AddFriends::openAndWait(QWidget *page)
{
    co_await RouterManager::navigateTo(this, page);
}

QCoro::Task<void> AddFriends::_searchUser()
{
    // This check and the setSearching call below have no suspension between them, so two quick
    // triggers cannot both get through.
    if (m_searching)
        co_return;
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) {
        IMToast::showDetached(S::current()->contact_search_empty_tip());
        co_return;
    }
    QPointer<AddFriends> self(this);
    setSearching(true);
    try {
        const AuthedInfo &me = UserInfoVm::instance().currentUser();
        // The text is not empty here, so a missing phone or account number, read as an empty
        // string, never matches. The reference to the own record is used only before the first
        // suspension.
        if (text == me.phone.value_or(QString()) || text == me.accountNumber.value_or(QString())) {
            co_await openAndWait(new MyInfo);
        } else {
            // The page can be closed during this request, so self is tested before anything else
            // of the page is used.
            const BaseResponse response = co_await ApiContact::instance().searchUserByPhone(text);
            if (self && response.isSuccess()) {
                const ApiResult<Json> found = response.read<Json>();
                // A successful reply without data means that nobody was found. Another read error
                // leaves the record empty and ends in the failure message through the throw below.
                if (!found && found.error == ApiReadError::noData) {
                    IMToast::showDetached(S::current()->contact_search_no_people());
                } else {
                    const std::optional<AuthedInfo> record =
                        found ? AuthedInfo::fromJson(*found) : std::nullopt;
                    if (!record)
                        throw std::runtime_error("the found user does not read");
                    // Waits until the profile closes, which keeps the search locked: pressing
                    // Enter again meanwhile opens no second profile.
                    co_await self->openAndWait(new FriendInfo(QVariant::fromValue(*record), 0));
                }
            }
        }
    } catch (const std::exception &) {
        // Reached by a failed request as well as by the throw above; after the page has closed, no
        // message is shown.
        if (self)
            IMToast::showDetached(S::current()->contact_search_failed());
    }
    // Runs after success and failure alike, since the catch does not leave the coroutine. Without
    // it the button would stay disabled.
    if (self)
        self->setSearching(false);
}
