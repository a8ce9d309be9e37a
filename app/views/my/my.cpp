/*
 * Builds a scrolling column with the user card and three blocks of menu rows, and opens the page
 * behind whichever is clicked. rebuild() throws the whole body away and makes it again when the
 * user, the font size, the theme or the language changes, so the widget pointers kept in members
 * belong to the latest build only. Plain rows open their page directly; the wallet, coins and
 * good-number rows start coroutines that ask the youth-mode service first. Those coroutines can
 * outlive the widget, so they check a QPointer after waiting and before touching it again.
 */
#include "app/views/my/my.h"
#include "app/components/theme_divider.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "app/app_routes.h"
#include "app/components/confirm_dialog.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/name_badge.h"
#include "app/desktop/desktop_my_workspace.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/styles/font_size_provider.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/auth/name_auth_view.h"
#include "app/views/my/coin_store_page.h"
#include "app/views/my/good_number_manage_page.h"
#include "app/views/my/my_collect.h"
#include "app/views/my/my_menu.h"
#include "app/views/my/my_qrcode.h"
#include "app/views/my/set/setting.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/my/wallet.h"
#include "l10n/s.h"

namespace {

constexpr int kMyCardHeight = 155;
constexpr int kMyRowHeight = 52;
constexpr int kMyIcon = 22;
const QColor kMyGrey = QColor::fromRgb(0x99, 0x99, 0x99);

// Draws a ">" centred on (x, y), 6 wide and 12 high. It leaves its own pen set on the painter, so
// callers draw it last.
void myChevron(QPainter &p, qreal x, qreal y)
{
    p.setPen(QPen(kMyGrey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF points[] = {{x - 3, y - 6}, {x + 3, y}, {x - 3, y + 6}};
    p.drawPolyline(points, 3);
}

// The user card: only its chevron is painted, the rest are child widgets.
class MyUserCard : public QAbstractButton {
public:
    explicit MyUserCard(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("myUserCard"));
        setFixedHeight(kMyCardHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The stroke runs from width - 27 to width - 21, inside the 44 pixel right margin that
        // rebuild() gives the card's layout.
        myChevron(p, width() - 24, height() / 2.0);
    }
};

// One menu row: our own line icon, the title and a chevron.
class MyMenuRow : public QAbstractButton {
public:
    MyMenuRow(DesktopMyDestination icon, const QString &title, const QString &name, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon)
    {
        setObjectName(name);
        setText(title);
        setFixedHeight(kMyRowHeight);
        setCursor(Qt::PointingHandCursor);
        // The row can be reached with the Tab key, but a click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover and press share one look: the palette's Mid colour at alpha 0x50 (80 of 255), laid
        // under the icon and text.
        if (underMouse() || isDown()) {
            QColor fill = palette().color(QPalette::Mid);
            fill.setAlpha(0x50);
            p.fillRect(rect(), fill);
        }
        // The theme is asked at each paint, so the row holds no colour that could go out of date.
        const QColor ink = ThemeManager::currentOrFallbackTheme().onSurface;
        const QRectF iconBox(16, (height() - kMyIcon) / 2.0, kMyIcon, kMyIcon);
        MyMenu::paintIcon(p, iconBox, m_icon, theme_constants::accentColor);
        QFont f = font();
        f.setPixelSize(int(FStyle::fontSize16()));
        p.setFont(f);
        p.setPen(ink);
        // The icon box ends at 16 + 22 = 38, so the title starts at 50. In a row 300 wide it gets
        // 300 - 38 - 52 = 210 and ends at 260, clear of the chevron, which starts at 277.
        const QRectF textBox(iconBox.right() + 12, 0, width() - iconBox.right() - 52, height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textBox.width())));
        myChevron(p, width() - 20, height() / 2.0);
    }
    void enterEvent(QEnterEvent *event) override
    {
        // The hover fill is decided while painting, so entering and leaving must each ask for a
        // repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    DesktopMyDestination m_icon;
};

// A block of rows with curved corners, painted (a style sheet would override the texts' colours).
class MyGroupBlock : public QWidget {
public:
    explicit MyGroupBlock(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("myGroupBlock"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeManager::currentOrFallbackTheme().card);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// Runs when the dialog's confirm action is called and records the choice for openWallet. The flag
// comes in as a by-value parameter, so the coroutine's frame holds its own share of it; a
// coroutine lambda's captures would die with the lambda object.
QCoro::Task<bool> myWalletGoAhead(std::shared_ptr<bool> chosen)
{
    *chosen = true;
    co_return true;
}

} // namespace

// Sets up the parts that last: the scroll area, its column and the connections. Everything that
// depends on the user, theme or language is left to rebuild(), called once at the end.
My::My(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("My"));
    // Fills with the palette's Window colour, which rebuild() takes from the theme.
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The scroll area takes ownership of `content`, which was created without a parent.
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // With `this` as the receiver, these connections end when the widget is destroyed, although
    // the senders live on.
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &My::rebuild);
    connect(&FontSizeProvider::instance(), &FontSizeProvider::changed, this, &My::rebuild);
    // There may be no theme manager; the page then keeps the fallback theme's colours.
    if (ThemeManager *themes = ThemeManager::instance())
        connect(themes, &ThemeManager::changed, this, &My::rebuild);
    rebuild();
}

// Reads the name back from the badge on display, so it gives what the last rebuild() showed;
// without a card or badge it is "".
QString My::cardNickname() const
{
    auto *label = m_card ? m_card->findChild<NameBadge *>() : nullptr;
    return label ? label->nameLabel()->text() : QString();
}

QString My::cardAccount() const
{
    auto *label = m_card ? m_card->findChild<QLabel *>(QStringLiteral("myCardAccount")) : nullptr;
    return label ? label->text() : QString();
}

void My::changeEvent(QEvent *event)
{
    // The texts are fetched while building, so a new language needs a full rebuild to appear.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// Replaces the whole body in one go. m_column and the scroll area stay, so the order is:
// background colour, drop the old body, add a new one, then fill it with the card and the blocks.
void My::rebuild()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    // This sends a palette change through changeEvent, which rebuilds only for a language change,
    // so there is no loop.
    setPalette(pal);
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    const S &s = *S::current();

    // Null on the first run, which delete accepts. Deleting the body also destroys the old card,
    // avatar and rows, so m_card, m_avatar and m_items must not be read until they are set again
    // below.
    delete m_body;
    m_body = new QWidget;
    m_column->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);

    // The user card.
    m_card = new MyUserCard(m_body);
    auto *cardRow = new QHBoxLayout(m_card);
    cardRow->setContentsMargins(20, 0, 44, 0);
    cardRow->setSpacing(14);
    auto *avatar = new HttpHeaderNetWorkImage(user.uid(), 60, 60, {}, m_card);
    // The avatar, badge and account label let mouse events through, so a click on them reaches the
    // card button underneath.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar = avatar;
    cardRow->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(8);
    // This stretch and the one after the account label keep the two lines centred vertically in
    // the fixed-height card.
    names->addStretch(1);
    // A user without a VIP value counts as level "0".
    m_vipLevel = user.userVip.value_or(QStringLiteral("0"));
    auto *badge = new NameBadge(m_vipLevel, user.nickname.value_or(QString()), FStyle::fontSize20(),
                                theme.onSurface, m_card);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    names->addWidget(badge, 0, Qt::AlignLeft);
    auto *account = new QLabel(s.my_account() + user.accountNumber.value_or(QString()), m_card);
    account->setObjectName(QStringLiteral("myCardAccount"));
    // Plain text, so an account number holding markup characters is shown as it is.
    account->setTextFormat(Qt::PlainText);
    account->setAttribute(Qt::WA_TransparentForMouseEvents);
    font_scale::tag(account, 14);
    QPalette accountPal = account->palette();
    accountPal.setColor(QPalette::WindowText, kMyGrey);
    account->setPalette(accountPal);
    account->setStyleSheet(QStringLiteral("color:%1;").arg(kMyGrey.name()));
    names->addWidget(account);
    names->addStretch(1);
    cardRow->addLayout(names, 1);
    connect(m_card, &QAbstractButton::clicked, this, [this] {
        // Without a navigator around this widget the click does nothing.
        if (Navigator *nav = Navigator::of(this))
            nav->pushNamedPage(QStringLiteral("/myInfo"));
    });
    column->addWidget(m_card);
    column->addSpacing(8);

    struct Entry {
        Item item;
        DesktopMyDestination icon;
        QString title;
        QString name;
    };
    // Each inner list becomes one rounded block, and the order here is the order on screen. The
    // item decides what a click does, while the icon only decides what is painted.
    const QList<QList<Entry>> groups = {
        {{Item::wallet, DesktopMyDestination::wallet, s.my_wallet(), QStringLiteral("myWallet")},
         {Item::coins, DesktopMyDestination::coins, s.coin_my_coins(), QStringLiteral("myCoins")},
         {Item::goodNumber, DesktopMyDestination::goodNumber, s.good_number_manage(),
          QStringLiteral("myGoodNumber")}},
        {{Item::realName, DesktopMyDestination::realName, s.set_authentication(),
          QStringLiteral("myRealName")},
         {Item::qrCode, DesktopMyDestination::qrCode, s.my_qr(), QStringLiteral("myQrCode")},
         {Item::collect, DesktopMyDestination::favorites, s.my_collect(), QStringLiteral("myCollect")}},
        {{Item::customerService, DesktopMyDestination::customerService, s.my_customer_service(),
          QStringLiteral("myCustomerService")},
         {Item::settings, DesktopMyDestination::settings, s.my_system_settings(),
          QStringLiteral("mySettings")}},
    };
    for (const QList<Entry> &group : groups) {
        auto *block = new MyGroupBlock(m_body);
        auto *rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (qsizetype i = 0; i < group.size(); ++i) {
            // Dividers go between rows only, so a block of three rows has two. The indent is 16 +
            // 22 + 12 = 50, the same x at which MyMenuRow starts its title; change both together.
            if (i > 0)
                // (starting past the row icon)
                rows->addWidget(new ThemeDivider(block, 16 + kMyIcon + 12));
            const Entry &e = group[i];
            auto *row = new MyMenuRow(e.icon, e.title, e.name, block);
            // The enum's value is the index, so m_items must have room for the highest Item.
            m_items[int(e.item)] = row;
            rows->addWidget(row);
            // Copied because `e` refers into `groups`, which is gone by the time a click arrives.
            const Item item = e.item;
            connect(row, &QAbstractButton::clicked, this, [this, item] {
                switch (item) {
                case Item::wallet:
                    // The click handler returns without waiting for the result; the gated flows
                    // carry on by themselves.
                    startDetached(openWallet(), "My.openWallet");
                    break;
                case Item::coins:
                    startDetached(openGated(S::current()->youth_feature_coins(), item), "My: coins");
                    break;
                case Item::goodNumber:
                    startDetached(openGated(S::current()->youth_feature_good_number(), item),
                                  "My: good numbers");
                    break;
                case Item::realName:
                    // Pages are created on the click and not with the menu, so each opening gets a
                    // new one.
                    openPage(new NameAuthView);
                    break;
                case Item::qrCode:
                    openPage(new MyQrcode);
                    break;
                case Item::collect:
                    openPage(new MyCollect);
                    break;
                case Item::customerService:
                    openPage(app_routes::customerServiceChat());
                    break;
                case Item::settings:
                    openPage(new Setting);
                    break;
                }
            });
        }
        auto *blockRow = new QHBoxLayout;
        blockRow->setContentsMargins(12, 0, 12, 0);
        blockRow->addWidget(block);
        column->addLayout(blockRow);
        column->addSpacing(12);
    }
    // Takes up the spare height, so the blocks stay at the top of a tall window.
    column->addStretch(1);
}

void My::openPage(QWidget *page)
{
    RouterManager::open(this, page);
}

// Opens the coin store or the good-number page once youth mode allows the feature. `feature` is
// taken by value so that the text stays valid while the coroutine waits.
QCoro::Task<void> My::openGated(QString feature, Item item)
{
    QPointer<My> self(this);
    auto asking = YouthModeService::instance().allowFeature(this, feature);
    const bool allowed = co_await std::move(asking);
    // The widget may have been destroyed while the question was open, so `self` is checked before
    // openPage uses `this`.
    if (!allowed || !self)
        co_return;
    // Every item other than coins leads to the good-number page; the menu passes only these two.
    if (item == Item::coins)
        openPage(new CoinStorePage);
    else
        openPage(new GoodNumberManagePage);
}

// Goes through up to three steps: the youth-mode check, the real-name flag and, if that is not
// set, a dialog that leads to the verification page. The wallet opens as soon as the flag is true;
// a refusal at any step ends the flow quietly.
QCoro::Task<void> My::openWallet()
{
    QPointer<My> self(this);
    auto asking = YouthModeService::instance().allowFeature(this, S::current()->youth_feature_wallet());
    // The await stands first so that `self` is tested after the wait, not before it.
    if (!co_await std::move(asking) || !self)
        co_return;
    auto checking = UserInfoVm::instance().refreshRealNameAuthenticationFlag();
    const bool verified = co_await std::move(checking);
    if (!self)
        co_return;
    if (verified) {
        openPage(new Wallet);
        co_return;
    }
    // Shared between this coroutine and the dialog's callback, so it stays valid whichever ends
    // first. It starts as false, so closing the dialog without confirming counts as a no.
    auto chosen = std::make_shared<bool>(false);
    auto *dialog = new ConfirmDialog(S::current()->wallet_real_name_needed(),
                                     [chosen] { return myWalletGoAhead(chosen); });
    dialog->setObjectName(QStringLiteral("walletRealNameDialog"));
    dialog->setTitle(S::current()->wallet_real_name_title());
    dialog->confirmButton()->setText(S::current()->wallet_real_name_go());
    auto showing = ConfirmDialog::show(this, dialog);
    co_await std::move(showing);
    // Reads the flag rather than a result of show(); only the confirm callback sets it to true.
    if (!*chosen || !self)
        co_return;
    auto verifying = RouterManager::navigateTo(this, new NameAuthView);
    co_await std::move(verifying);
    if (!self)
        co_return;
    // Coming back from the verification page does not prove that the user finished it, so the flag
    // is fetched again; `verified` above is out of date by now.
    auto rechecking = UserInfoVm::instance().refreshRealNameAuthenticationFlag();
    const bool nowVerified = co_await std::move(rechecking);
    // If the user is still not verified, the flow ends here without asking again; the next click
    // on the row starts from the top.
    if (nowVerified && self)
        openPage(new Wallet);
}
