/*
 * Shows the pending friend requests as rows with two buttons and sends the user's answer. The view
 * model's request list feeds a flat item model; the delegate lays each row out as named regions,
 * which paintRow draws and whose names come back through regionClicked to onRegion. That starts a
 * detached coroutine which sends a frame, removes the request from the view model and schedules a
 * reload on ui_clock. The item model keeps no copy of the requests, so changes have to go through
 * the view model. The reload timer hangs on the process-wide FriendVm, not on the page.
 */
#include "app/views/contact/new_friends.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/api/api_contact.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/row_delegate.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/http/base_response.h"
#include "app/styles/emoji_text.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/ui_clock.h"
#include "app/utils/utils.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/utils/friend_frames.h"
#include "app/views/contact/vm/contact_view_model.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

// The parts of a row are placed by hand within these 86 pixels: text lines at 10 to 34, 35 to 55
// and 57 to 75, buttons at 12 to 40 and 46 to 74. Changing one size means checking the offsets in
// layoutRow.
constexpr int kNewFriendRowHeight = 86;
constexpr int kNewFriendAvatar = 45;
constexpr int kNewFriendButtonWidth = 60;
constexpr int kNewFriendButtonHeight = 28;
const QColor kNewFriendAgree(0x00, 0x63, 0xFF);
const QColor kNewFriendRefuse(0xF5, 0x3F, 0x3F);

// Falls back to the light theme when there is no ThemeManager, so painting does not depend on one.
const AppTheme &newFriendsTheme()
{
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

QString newFriendsNoNetwork()
{
    return S::current()->general_check_network();
}

// The requests of the page's view-model, one row each.
class NewFriendsModel : public QAbstractListModel {
public:
    explicit NewFriendsModel(ContactViewModel *vm, QObject *parent) : QAbstractListModel(parent), m_vm(vm)
    {
        // A change resets the whole model, since no earlier copy is kept to work out which rows
        // differ; attached views drop their indexes and read the rows again.
        connect(vm, &ContactViewModel::changed, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }

    // Zero under a valid parent, as a flat list needs, and also while the view model holds no list
    // at all.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_vm->requests() ? 0 : int(m_vm->requests()->size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const AuthedInfo *user = userAt(index);
        if (!user || role != Qt::DisplayRole)
            return {};
        return user->nickname.value_or(QString());
    }

    // Null for an invalid index, a row past the end or a request without a user record. The result
    // points into the view model's list, so use it at once and do not keep it across a change.
    const AuthedInfo *userAt(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() >= rowCount())
            return nullptr;
        const AddFriendEntity &request = m_vm->requests()->at(index.row());
        return request.friends ? &*request.friends : nullptr;
    }

private:
    ContactViewModel *m_vm;
};

class NewFriendsDelegate : public RowDelegate {
public:
    explicit NewFriendsDelegate(QObject *parent)
        : RowDelegate(parent), m_avatars(new RowAvatarCache(2 * kNewFriendAvatar, this))
    {
        setUniformRowHeight(kNewFriendRowHeight);
    }

    RowAvatarCache *avatars() const { return m_avatars; }

    // A row without a user gets an empty layout; paintRow recognises it by the missing avatar
    // region and draws nothing.
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        RowLayout layout;
        const auto *model = dynamic_cast<const NewFriendsModel *>(index.model());
        const AuthedInfo *user = model ? model->userAt(index) : nullptr;
        if (!user)
            return layout;
        const QRect r = option.rect;
        const int midY = r.top() + kNewFriendRowHeight / 2;
        // The text of this region is the uid and is not drawn: paintRow hands it to the avatar
        // cache to find the picture.
        layout.add(QStringLiteral("avatar"),
                   QRect(r.left() + 15, midY - kNewFriendAvatar / 2, kNewFriendAvatar, kNewFriendAvatar),
                   user->uid());
        // QRect::right() is left + width - 1, hence the + 1. In a row 400 wide starting at 0,
        // right is 399, so the buttons begin at 325 and end at 384, leaving 15 pixels free; the
        // text starts at 72 and gets 325 - 10 - 72 = 243. In a row narrower than 157 the text
        // width would turn negative, so it stops at 0.
        const int buttonsLeft = r.right() - 15 - kNewFriendButtonWidth + 1;
        const int textLeft = r.left() + 15 + kNewFriendAvatar + 12;
        const int textWidth = std::max(0, buttonsLeft - 10 - textLeft);
        layout.add(QStringLiteral("name"), QRect(textLeft, r.top() + 10, textWidth, 24),
                   Utils::truncateText(user->nickname.value_or(QString()), NewFriends::kNameLimit));
        layout.add(QStringLiteral("message"), QRect(textLeft, r.top() + 35, textWidth, 20),
                   user->ex1.value_or(QString()));
        layout.add(QStringLiteral("time"), QRect(textLeft, r.top() + 57, textWidth, 18),
                   Utils::timestampToDateNoYear(user->ex10.value_or(QString())));
        // The button names are matched as plain strings in paintRow and onRegion, so a rename has
        // to reach all three places.
        layout.add(QStringLiteral("button:agree"),
                   QRect(buttonsLeft, midY - kNewFriendButtonHeight - 3, kNewFriendButtonWidth,
                         kNewFriendButtonHeight),
                   S::current()->contact_new_friend_agree());
        layout.add(QStringLiteral("button:refuse"),
                   QRect(buttonsLeft, midY + 3, kNewFriendButtonWidth, kNewFriendButtonHeight),
                   S::current()->contact_new_friend_refuse());
        return layout;
    }

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                  const RowLayout &layout) const override
    {
        if (!layout.contains(QStringLiteral("avatar")))
            return;
        const AppTheme &t = newFriendsTheme();
        // The view uses one painter for many rows; without save and restore the font, pen and
        // antialiasing set here would carry over to the next one.
        painter->save();
        painter->fillRect(option.rect, t.card);
        m_avatars->paintUser(*painter, layout.rect(QStringLiteral("avatar")),
                             layout.text(QStringLiteral("avatar")));
        QFont font = option.font;
        font.setPixelSize(qRound(FStyle::fontSize16()));
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(t.onSurface);
        // Uses the painter's font at the time of the call, so the font of a line must be set
        // before drawing it. Text wider than its box ends in an ellipsis.
        const auto drawLine = [&](const QString &name) {
            const QRect box = layout.rect(name);
            EmojiText::draw(
                *painter, box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                EmojiText::elidedText(painter->font(), layout.text(name), Qt::ElideRight, box.width()));
        };
        drawLine(QStringLiteral("name"));
        font.setBold(false);
        font.setPixelSize(qRound(FStyle::fontSize14()));
        painter->setFont(font);
        drawLine(QStringLiteral("message"));
        font.setPixelSize(qRound(FStyle::fontSize12()));
        painter->setFont(font);
        painter->setPen(QColor(0x99, 0x99, 0x99));
        drawLine(QStringLiteral("time"));

        painter->setRenderHint(QPainter::Antialiasing);
        font.setPixelSize(13);
        painter->setFont(font);
        const std::pair<const char *, QColor> buttons[] = {{"button:agree", kNewFriendAgree},
                                                           {"button:refuse", kNewFriendRefuse}};
        for (const auto &[name, colour] : buttons) {
            const QString region = QString::fromLatin1(name);
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawRoundedRect(layout.rect(region), 4, 4);
            painter->setPen(Qt::white);
            painter->drawText(layout.rect(region), Qt::AlignCenter, layout.text(region));
        }
        // Width 0 makes a cosmetic pen, which stays one device pixel wide at any scale.
        QPen line(t.divider);
        line.setWidthF(0);
        painter->setPen(line);
        painter->drawLine(option.rect.left() + 15, option.rect.bottom(), option.rect.right(),
                          option.rect.bottom());
        painter->restore();
    }

private:
    RowAvatarCache *m_avatars;
};

} // namespace

NewFriends::NewFriends(QWidget *parent) : QWidget(parent), m_vm(new ContactViewModel(this))
{
    setObjectName(QStringLiteral("NewFriends"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(S::current()->contact_new_friend(), this);
    column->addWidget(m_navBar);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("new-friends-panel"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    // Neither setModel nor setItemDelegate takes ownership, so the page is the parent of both
    // objects.
    auto *model = new NewFriendsModel(m_vm, this);
    auto *delegate = new NewFriendsDelegate(this);
    // The builder sets m_list and the connects below read it, so the region has to run the builder
    // within its own constructor.
    m_region = new DesktopScrollRegion(
        [this, model, delegate](QWidget *context, QScrollBar *) -> QAbstractScrollArea * {
            m_list = new QListView(context);
            m_list->setObjectName(QStringLiteral("new-friends-list"));
            m_list->setModel(model);
            m_list->setItemDelegate(delegate);
            m_list->setUniformItemSizes(true);
            m_list->setSelectionMode(QAbstractItemView::NoSelection);
            m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            m_list->setFrameShape(QFrame::NoFrame);
            m_list->setMouseTracking(true);
            m_list->setStyleSheet(QStringLiteral("QListView#new-friends-list { border-radius: 8px; }"));
            return m_list;
        },
        panel);
    panelLayout->addWidget(m_region);
    column->addWidget(panel, 1);

    // A picture that finishes loading after its row was painted needs this repaint to appear.
    connect(delegate->avatars(), &RowAvatarCache::loaded, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) { onRegion(index.row(), region); });
    startDetached(m_vm->getNewFriendList(), "NewFriends: load requests");
}

NewFriends::~NewFriends() = default;

// The cast holds because the constructor installs a NewFriendsDelegate, which derives from
// RowDelegate.
RowDelegate *NewFriends::delegate() const
{
    return static_cast<RowDelegate *>(m_list->itemDelegate());
}

// Checks the row against the current list before reading it; clicks on regions other than the two
// buttons do nothing.
void NewFriends::onRegion(int row, const QString &region)
{
    const std::optional<QList<AddFriendEntity>> &requests = m_vm->requests();
    if (!requests || row < 0 || row >= requests->size() || !requests->at(row).friends)
        return;
    // From here the answer is tied to the uid, as row numbers may shift while the coroutine waits.
    const QString uid = requests->at(row).friends->uid();
    if (region == QLatin1String("button:agree"))
        startDetached(agreeFriend(uid), "NewFriends.agreeFriend");
    else if (region == QLatin1String("button:refuse"))
        startDetached(refuseFriend(uid), "NewFriends.refuseFriend");
}

// Static, so it can run without a page. If the friend list ends in an error, the count is not
// reloaded.
QCoro::Task<void> NewFriends::reloadFriendCache()
{
    co_await FriendVm::instance().getFriendList();
    co_await FriendVm::instance().getUnhandledFriendRequestCount();
}

// The page may close during the await, so afterwards it is reached only through `self`; the answer
// is still sent in that case. A failed check sends nothing and leaves the request listed.
QCoro::Task<void> NewFriends::agreeFriend(QString srcUserUid)
{
    QPointer<NewFriends> self(this);
    const BaseResponse check = co_await ApiContact::instance().friendCount(srcUserUid, 0);
    if (!check.isSuccess())
        co_return;
    if (!friend_frames::send(friend_frames::kAccept, friend_frames::answerBody(srcUserUid))) {
        // Nothing reached the service: the request is still pending there, so it stays here too.
        IMToast::showDetached(newFriendsNoNetwork());
        co_return;
    }
    if (self)
        self->m_vm->removeRequestsOf(srcUserUid);
    // With FriendVm as the timer's context the friend cache reloads even if the page is gone by
    // then; the page's own list reloads only while the page exists.
    ui_clock::singleShot(reloadDelay, &FriendVm::instance(), [self] {
        if (self)
            startDetached(self->m_vm->getNewFriendList(), "NewFriends: reload requests");
        startDetached(reloadFriendCache(), "NewFriends: reload friends");
    });
}

// Nothing is awaited here, so the body runs through in one go and can use m_vm directly. A
// co_await added before that use would need a QPointer guard as in agreeFriend.
QCoro::Task<void> NewFriends::refuseFriend(QString srcUserUid)
{
    if (!friend_frames::send(friend_frames::kRefuse, friend_frames::answerBody(srcUserUid))) {
        IMToast::showDetached(newFriendsNoNetwork());
        co_return;
    }
    m_vm->removeRequestsOf(srcUserUid);
    ui_clock::singleShot(reloadDelay, &FriendVm::instance(),
                         [] { startDetached(reloadFriendCache(), "NewFriends: reload friends"); });
}
