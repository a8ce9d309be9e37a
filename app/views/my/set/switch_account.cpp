/*
 * Lists the stored accounts and swaps the signed-in one for the account that is tapped. The
 * constructor starts loadData(), which reads and checks the stored JSON, adds the add row at the
 * end and has rebuild() make one button per record. Each button keeps its own copy of its record
 * and passes it to switchAccount(). That method clears the current session, saves the chosen
 * record and replaces all pages, in that order, and it must not rely on this page once it has
 * begun to wait.
 */
#include "app/views/my/set/switch_account.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "app/api/api_login.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/utils/text_toast.h"
#include "app/utils/utils.h"
#include "app/views/auth/login.h"
#include "app/views/auth/login_help.h"
#include "l10n/s.h"

// Stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
// It has to run before the add icon's path is opened.
static void initSwitchAccountIcons()
{
    Q_INIT_RESOURCE(group_icons);
}

namespace {

const char kSwitchAccountAddIcon[] = ":/assets/images/chat/icon_chat_info_invite.png";
const char kSwitchAccountUnreadableEvent[] = "switch_account.unreadable_list";

// The rounded box of the list, in the theme's primary colour.
class SwitchAccountBox : public QWidget {
public:
    explicit SwitchAccountBox(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, ThemeManager::currentOrFallbackTheme().primary);
    }
};

// One row: 10 inside its edges, a thin bottom line, a light grey splash while pressed, and for a stored
// account the selection mark in the top right corner.
class SwitchAccountRow : public QAbstractButton {
public:
    // No value means the add row, which has no mark; true gives the filled blue tick and false an
    // empty grey ring.
    SwitchAccountRow(std::optional<bool> checked, QWidget *parent)
        : QAbstractButton(parent), m_checked(checked)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The avatar plus 10 above and below: 50 + 20 = 70. The row layout's top and bottom
        // margins use the same 10.
        setFixedHeight(SwitchAccount::kAvatarSide + 20);
    }
    std::optional<bool> checkMark() const { return m_checked; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            p.fillRect(rect(), QColor(128, 128, 128, 40));
        p.setPen(QPen(ThemeManager::currentOrFallbackTheme().divider, 0.5));
        // A 0.5 pen centred 0.25 above the edge stays inside the row: at a height of 70 it covers
        // 69.5 to 70.
        p.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
        if (!m_checked)
            return;
        // In a row 300 wide the mark starts at 300 - 10 - 18 = 272 and ends at 290, 10 short of
        // the edge.
        const QRectF mark(width() - 10 - SwitchAccount::kMarkSide, 10, SwitchAccount::kMarkSide,
                          SwitchAccount::kMarkSide);
        if (*m_checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xFF0063FF));
            p.drawEllipse(mark);
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // These offsets are fixed pixels drawn for a mark of 18, so they have to be changed
            // together with kMarkSide.
            const QPointF tick[] = {{mark.left() + 5, mark.top() + 9.5},
                                    {mark.left() + 8, mark.top() + 12.5},
                                    {mark.left() + 13.5, mark.top() + 6.5}};
            p.drawPolyline(tick, 3);
        } else {
            p.setPen(QPen(QColor::fromRgba(0xFFCCCCCC), 1.2));
            p.setBrush(Qt::NoBrush);
            // Drawn in by half of the 1.2 pen, so that the ring's outer edge is as large as the
            // filled disc.
            p.drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));
        }
    }

private:
    std::optional<bool> m_checked;
};

// Plain text keeps a nickname with angle brackets from being read as markup. The size is rounded
// because pixel sizes are whole numbers.
QLabel *switchAccountText(const QString &text, double size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = label->font();
    f.setPixelSize(qRound(size));
    label->setFont(f);
    // A style sheet rather than the palette: the row is a button, whose style would otherwise paint its
    // labels in the button text colour.
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;background:transparent;}").arg(color.name()));
    label->setText(text);
    return label;
}

// A picture with rounded corners.
QPixmap switchAccountRounded(const QString &path, int side, qreal radius, qreal dpr)
{
    initSwitchAccountIcons();
    const QPixmap source(path);
    // Sized in device pixels: side 50 at a ratio of 2 gives 100 by 100, and a radius of 6 becomes
    // 12. If the picture cannot be loaded, the result is a transparent pixmap of the same size, so
    // the layout does not shift.
    QPixmap out(QSize(side, side) * dpr);
    out.fill(Qt::transparent);
    if (!source.isNull()) {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, side * dpr, side * dpr), radius * dpr, radius * dpr);
        p.setClipPath(clip);
        p.drawPixmap(QRect(0, 0, int(side * dpr), int(side * dpr)), source);
    }
    // Comes last, since the drawing above already multiplies by the ratio itself.
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

SwitchAccount::SwitchAccount(QWidget *parent)
    : SettingsScrollPage(S::current()->set_switch_account(), QMargins(10, 10, 10, 10), parent)
{
    setObjectName(QStringLiteral("SwitchAccount"));
    auto *box = new SwitchAccountBox(content());
    box->setObjectName(QStringLiteral("switchAccountBox"));
    m_list = new QVBoxLayout(box);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    column()->addWidget(box);
    column()->addStretch(1);
    // Needs m_list in place, because rebuild() adds the rows to it.
    startDetached(loadData(), "SwitchAccount.loadData");
}

// A missing or empty list counts as readable and simply shows the add row. A failed read, invalid
// JSON, something other than an array or one bad record makes the whole list unreadable.
QCoro::Task<void> SwitchAccount::loadData()
{
    QPointer<SwitchAccount> self(this);
    std::optional<QString> stored;
    bool readable = true;
    try {
        auto reading = SpUtil::getSwitchAccount(); // docs/coroutines.md
        stored = co_await std::move(reading);
    } catch (...) {
        readable = false;
    }
    // The page may have been closed during the read; no member is touched before this test.
    if (!self)
        co_return;
    QList<AuthedInfo> rows;
    if (readable && !Utils::isEmpty(stored)) {
        const std::optional<Json> list = json_util::parse(*stored);
        readable = list && list->is_array();
        if (readable) {
            for (const Json &element : *list) {
                std::optional<AuthedInfo> record = AuthedInfo::fromJson(element);
                // One bad record drops them all: with three elements and the second one bad, no
                // account is shown, not even the first.
                if (!record) {
                    readable = false;
                    break;
                }
                rows.append(std::move(*record));
            }
        }
    }
    if (!readable) {
        // Only the add row then; what the list held is not worth guessing at.
        rows.clear();
        // Only the fixed event name is recorded, nothing from the list, whose records hold
        // credentials.
        DesktopDiagnostics::instance().record(QString::fromLatin1(kSwitchAccountUnreadableEvent));
    }
    // The add row is an ordinary record with a reserved id, so it takes the same way through
    // rebuild() and switchAccount() as an account.
    AuthedInfo add;
    add.user_uid = kAddRowUid;
    rows.append(add);
    m_rows = std::move(rows);
    // Rows, flag and buttons are all in place before dataLoaded goes out, so a listener finds the
    // finished state.
    m_loaded = true;
    rebuild();
    emit dataLoaded();
}

void SwitchAccount::rebuild()
{
    // The buttons are deleted on the spot, which also takes them out of the layout. For that
    // reason this must not be called from a row's own click handler.
    for (QAbstractButton *button : std::as_const(m_buttons))
        delete button;
    m_buttons.clear();
    for (const AuthedInfo &record : std::as_const(m_rows)) {
        QAbstractButton *row = _buildListView(record);
        m_list->addWidget(row);
        m_buttons.append(row);
    }
}

// Makes the button for one record but does not place it; rebuild() adds it to the list.
QAbstractButton *SwitchAccount::_buildListView(const AuthedInfo &record)
{
    const bool addRow = record.user_uid == kAddRowUid;
    // A record without a check value counts as not selected.
    auto *row = new SwitchAccountRow(
        addRow ? std::nullopt : std::optional<bool>(record.check.value_or(false)), m_list->parentWidget());
    row->setObjectName(addRow ? QStringLiteral("switchAccountAdd")
                              : QStringLiteral("switchAccountRow-") + record.uid());
    auto *layout = new QHBoxLayout(row);
    // The right margin is 10 + 18 + 8 = 36, which keeps the texts clear of the selection mark and
    // leaves 8 between them.
    layout->setContentsMargins(10, 10, 10 + kMarkSide + 8, 10);
    layout->setSpacing(12);
    const QColor text = ThemeManager::currentTextColor();
    if (addRow) {
        auto *icon = new QLabel(row);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setFixedSize(kAvatarSide, kAvatarSide);
        icon->setPixmap(switchAccountRounded(QString::fromLatin1(kSwitchAccountAddIcon), kAvatarSide, 6,
                                             devicePixelRatioF()));
        layout->addWidget(icon);
        QLabel *title =
            switchAccountText(S::current()->set_switch_account_1(), FStyle::fontSize16(), text, row);
        layout->addWidget(title, 1);
        row->setAccessibleName(title->text());
    } else {
        auto *avatar = new HttpHeaderNetWorkImage(record.uid(), kAvatarSide, kAvatarSide, {}, row);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setFixedSize(kAvatarSide, kAvatarSide);
        layout->addWidget(avatar);
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        names->addStretch(1);
        QLabel *nickname = switchAccountText(Utils::truncateText(record.nickname.value_or(QString()), 8),
                                             FStyle::fontSize16(), text, row);
        nickname->setObjectName(QStringLiteral("switchAccountNickname"));
        names->addWidget(nickname);
        QLabel *account = switchAccountText(S::current()->my_account() + QLatin1Char(' ') +
                                                record.accountNumber.value_or(QString()),
                                            FStyle::fontSize14(), QColor::fromRgba(0xFF999999), row);
        account->setObjectName(QStringLiteral("switchAccountNumber"));
        names->addWidget(account);
        // Together with the stretch above the nickname, this centres the two lines beside the
        // avatar.
        names->addStretch(1);
        layout->addLayout(names, 1);
        // The button has no text of its own, only child labels, so it is given a name for screen
        // readers here.
        row->setAccessibleName(nickname->text());
    }
    // The handler needs its own copy: `record` refers to an element of m_rows, which loadData()
    // replaces.
    const AuthedInfo target = record;
    connect(row, &QAbstractButton::clicked, this,
            [this, target] { startDetached(switchAccount(target), "SwitchAccount.switchAccount"); });
    return row;
}

// Takes the record by value so that it lives in the coroutine itself and survives the waits below,
// even if the page and the button's copy are gone.
QCoro::Task<void> SwitchAccount::switchAccount(AuthedInfo record)
{
    // Comes before the flag is set, so tapping the current account does not use up the page's one
    // switch.
    if (record.user_uid == UserInfoVm::instance().currentUser().user_uid) {
        TextToast::show(this, S::current()->switch_account_tip());
        co_return;
    }
    // One switch per page: the page goes away with it.
    if (m_switching)
        co_return;
    // Set before the first wait, so a second tap during the clearing is ignored. It is not reset
    // afterwards.
    m_switching = true;
    // Fetched before the waits; from here on the method uses only its local variables.
    QPointer<Navigator> root = Navigator::root();
    auto clearing = ApiLogin::clearSignedInState(); // docs/coroutines.md
    co_await std::move(clearing);
    const bool stored = record.user_uid != kAddRowUid;
    // Saved only once the clearing has finished, so the new login is not caught up in the removal
    // of the old one. The add row has nothing to save.
    if (stored) {
        // The chosen account's record as its last sign-in left it becomes the login the launch page restores.
        auto saving = SpUtil::saveUserLoginInfo(record.toJsonText()); // docs/coroutines.md
        co_await std::move(saving);
    }
    // With the navigator gone, the chosen record is already stored but no page is opened.
    if (!root)
        co_return;
    if (stored)
        root->pushAndRemoveAllPage(new LoginHelp());
    else
        root->pushAndRemoveAllPage(new Login());
}
