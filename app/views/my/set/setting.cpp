/*
 * Builds the settings hub from one table of entries and keeps its rows up to date. The constructor
 * turns the table into cards of row buttons and files each button under its sign; the rows start
 * out blank. refresh() then pulls fresh labels, icons and values out of groups() and writes them
 * into the buttons, at construction and again when the language, theme or youth mode changes. A
 * tap goes through open(), which either asks about logging out or builds the entry's page. The
 * notification switch goes its own way, with m_notice holding the last accepted state. Slow work
 * runs as detached coroutines, which must not assume that the page outlives them.
 */
#include "app/views/my/set/setting.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "app/api/api_login.h"
#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/components/theme_switcher_image.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/login.h"
#include "app/views/chat/background/set_chat_background_view.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/my/set/about.h"
#include "app/views/my/set/account_and_safe.h"
#include "app/views/my/set/feedback_view.h"
#include "app/views/my/set/set_font_view.h"
#include "app/views/my/set/set_language_view.h"
#include "app/views/my/set/set_privacy.h"
#include "app/views/my/set/set_theme_view.h"
#include "app/views/my/set/switch_account.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/my/set/youth_mode_view.h"
#include "l10n/s.h"

namespace {

const QColor kSettingAccentBlue(0x00, 0x63, 0xFF);
const QColor kSettingLogoutRed(0xF5, 0x3F, 0x3F);

// Built-in icons, outlined like the icon font (24 view box), stroked in the theme's icon colour.
QString settingBuiltInIconBody(const QString &name)
{
    if (name == QLatin1String("wallpaper"))
        return QStringLiteral("<rect x='3.5' y='4.5' width='17' height='15' rx='2'/>"
                              "<path d='M3.5 16l5-5 4 4 3-3 5 5'/><circle cx='15.5' cy='8.5' r='1.5'/>");
    if (name == QLatin1String("shield"))
        return QStringLiteral("<path d='M12 3l7.5 3v5.5c0 4.5-3.2 8.2-7.5 9.5-4.3-1.3-7.5-5-7.5-9.5V6z'/>");
    // An unknown name gives an empty body: the SVG wrapped around it is still well formed, it just
    // draws nothing.
    return {};
}

// Renders one icon at `side` logical pixels. `builtIn` wins over `icon` when it is not empty, and
// `colour` only reaches built-in icons; a picture file keeps its own colours. A source that does
// not load gives a null pixmap.
QPixmap settingIconPixmap(const QString &icon, const QString &builtIn, int side, const QColor &colour,
                          qreal dpr)
{
    QByteArray svg;
    if (!builtIn.isEmpty()) {
        // The two-argument arg() fills %1 and %2 in one pass, so nothing inside the body can be
        // taken for a placeholder. colour.name() is #rrggbb, so an alpha value in the colour is
        // dropped.
        svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' "
                             "stroke='%1' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>"
                             "%2</svg>")
                  .arg(colour.name(), settingBuiltInIconBody(builtIn))
                  .toUtf8();
    }
    QSvgRenderer renderer;
    // The argument type picks the overload: a QString is opened as a file path, a QByteArray is
    // parsed as the SVG itself.
    if (svg.isEmpty() ? !renderer.load(icon) : !renderer.load(svg))
        return {};
    // The pixmap is made in device pixels: side 17 at a ratio of 1.5 is 25.5, rounded to 26. The
    // lower bound of 1 avoids an empty pixmap, which could not be painted on.
    const int px = qMax(1, qRound(side * dpr));
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
    p.end();
    // Set only after painting. Were it set before, the painter would work in logical units and the
    // px by px target would run past the edges on a high-density screen.
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QString settingIconPath(QWidget *context, const QString &name)
{
    const QString base = QStringLiteral(":/assets/images/set/icon_set_") + name;
    return ThemeSwitcherImage::getThemeImagePath(context, base + QStringLiteral(".svg"),
                                                 base + QStringLiteral("_dark.svg"));
}

} // namespace

// One row: icon, label, then the switch, or the value and the arrow. The whole row takes the tap.
class SettingRowButton : public QAbstractButton {
public:
    // A switch row gets the plain cursor and no arrow, as tapping it does nothing. The switch
    // itself is appended to this layout by Setting's constructor.
    SettingRowButton(bool withSwitch, QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(withSwitch ? Qt::ArrowCursor : Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        icon = new QLabel(this);
        // The labels and the gap let the mouse through, so a press on them lands on the row
        // button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        row->addSpacing(10);
        label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        font_scale::tag(label, 16);
        // The only stretching item: it takes the spare width and so pushes the value and the arrow
        // to the right edge.
        row->addWidget(label, 1);
        value = new QLabel(this);
        value->setObjectName(QStringLiteral("settingRowValue"));
        value->setTextFormat(Qt::PlainText);
        value->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = value->palette();
        pal.setColor(QPalette::WindowText, kSettingAccentBlue);
        value->setPalette(pal);
        font_scale::tag(value, 13);
        row->addWidget(value);
        valueGap = new QWidget(this);
        valueGap->setFixedWidth(8);
        valueGap->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(valueGap);
        // `arrow` stays null in a switch row, so test it before use, as refresh() does.
        if (!withSwitch) {
            arrow = new QLabel(this);
            arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(arrow);
        }
        setValue(QString());
    }

    // An empty text hides the value together with its gap. Hidden widgets take no room in the
    // layout, so the arrow is not left with 8 stray pixels before it.
    void setValue(const QString &text)
    {
        value->setText(text);
        value->setVisible(!text.isEmpty());
        valueGap->setVisible(!text.isEmpty());
    }

    // At least 24 high: contents of 19 give 24, contents of 30 stay 30. It relies on the layout
    // installed in the constructor.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(0, 24)); }
    // Same as the preferred size, so that a layout does not squeeze the row below its contents.
    QSize minimumSizeHint() const override { return sizeHint(); }

    QLabel *icon = nullptr;
    QLabel *label = nullptr;
    QLabel *value = nullptr;
    QWidget *valueGap = nullptr;
    QLabel *arrow = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The button paints nothing but its pressed shade; the child widgets draw the rest.
        if (!isDown())
            return;
        QPainter p(this);
        p.fillRect(rect().adjusted(-4, -4, 4, 4), QColor(128, 128, 128, 30));
    }
};

Setting::Setting(QWidget *parent)
    : SettingsScrollPage(S::current()->set_name(), QMargins(15, 0, 15, 15), parent)
{
    setObjectName(QStringLiteral("Setting"));
    // Kept for the life of the page: the tap handlers and groups() both read it again later.
    m_entries = entries();
    for (const QList<Entry> &group : std::as_const(m_entries)) {
        column()->addSpacing(10);
        auto *card = new SettingsCard(content());
        // Dividers go between rows only: the first card has eight rows and seven dividers, the
        // log-out card one row and none.
        bool first = true;
        for (const Entry &entry : group) {
            if (!first)
                card->addDivider();
            first = false;
            auto *row = new SettingRowButton(entry.sign == notice, card);
            row->setObjectName(QStringLiteral("settingRow%1").arg(entry.sign));
            card->addRow(row);
            // From here on a row is found by its sign, so a sign may appear only once in the
            // table; a second one would replace the first here.
            m_rows.insert(entry.sign, row);
            if (entry.sign == notice) {
                m_noticeSwitch = new ChatSettingSwitch(kSettingAccentBlue, row);
                m_noticeSwitch->setObjectName(QStringLiteral("settingNoticeSwitch"));
                m_noticeSwitch->setCheckable(true);
                // Shown as on until initNoticeSwitch() has the stored value, in step with the
                // initial value of m_notice.
                m_noticeSwitch->setChecked(true);
                row->layout()->addWidget(m_noticeSwitch);
                // clicked and not toggled: clicked comes from the user, while the setChecked()
                // calls in this class do not emit it and so cannot lead back into
                // setNoticeSwitch().
                connect(m_noticeSwitch, &QAbstractButton::clicked, this, &Setting::setNoticeSwitch);
                continue; // the row itself does nothing on a tap
            }
            const int sign = entry.sign;
            // The handler carries just the sign and looks the entry up in m_entries when the tap
            // comes, so it holds no reference to the loop variable.
            connect(row, &QAbstractButton::clicked, this, [this, sign] {
                for (const QList<Entry> &g : std::as_const(m_entries))
                    for (const Entry &e : g)
                        if (e.sign == sign)
                            open(e);
            });
        }
        column()->addWidget(card);
    }
    column()->addStretch(1);

    connect(&YouthModeService::instance(), &YouthModeService::changed, this, &Setting::refresh);
    // Without a theme manager the page still works, it just does not follow theme changes.
    if (ThemeManager *theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &Setting::refresh);
    refresh();
    // Must come after the rows are built, because initNoticeSwitch() uses m_noticeSwitch without a
    // null test.
    startDetached(initNoticeSwitch(), "Setting.initNoticeSwitch");
}

// The nesting gives the cards and the order on screen, which is not the order of the Sign numbers:
// chatBackground is 13 but stands third. An entry names either an icon file or a built-in icon and
// leaves the other empty. Labels are functions so that each refresh gets the text in the current
// language, and pages are factories so that none is built before its row is tapped.
QList<QList<Setting::Entry>> Setting::entries()
{
    // Gives the factories one common type: each lambda returns its own page class, and the
    // std::function hands it on as a QWidget pointer.
    const auto page = [](auto make) { return std::function<QWidget *()>(make); };
    return {
        {
            {account, [] { return S::current()->set_account(); }, QStringLiteral("account"), {}, page([] {
                 return new AccountAndSafe();
             })},
            {font, [] { return S::current()->set_font(); }, QStringLiteral("font"), {}, page([] {
                 return new SetFontView();
             })},
            {chatBackground,
             [] { return S::current()->set_chat_background(); },
             {},
             QStringLiteral("wallpaper"),
             page([] { return new SetChatBackgroundView(); })},
            {language, [] { return S::current()->set_language(); }, QStringLiteral("language"), {}, page([] {
                 return new SetLanguageView();
             })},
            {theme, [] { return S::current()->set_theme(); }, QStringLiteral("theme"), {}, page([] {
                 return new SetThemeView();
             })},
            {notice, [] { return S::current()->set_notice(); }, QStringLiteral("notice"), {}, {}},
            {privacy, [] { return S::current()->set_privacy(); }, QStringLiteral("privacy"), {}, page([] {
                 return new SetPrivacy();
             })},
            {youthMode,
             [] { return S::current()->youth_mode_title(); },
             {},
             QStringLiteral("shield"),
             page([] { return new YouthModeView(); })},
        },
        {
            {feedback, [] { return S::current()->set_feedback(); }, QStringLiteral("feedback"), {}, page([] {
                 return new FeedbackView();
             })},
            {about, [] { return S::current()->set_about(); }, QStringLiteral("about"), {}, page([] {
                 return new About();
             })},
            {switchAccount,
             [] { return S::current()->set_switch_account(); },
             QStringLiteral("switch_account"),
             {},
             page([] { return new SwitchAccount(); })},
        },
        {
            {logout, [] { return S::current()->set_logout(); }, QStringLiteral("logout"), {}, {}},
        },
    };
}

// Works the rows out anew on each call and stores nothing, so the result is a snapshot that goes
// stale with the next change of language, theme or youth mode.
QList<QList<SettingRowData>> Setting::groups() const
{
    QList<QList<SettingRowData>> result;
    for (const QList<Entry> &group : m_entries) {
        QList<SettingRowData> rows;
        for (const Entry &entry : group) {
            SettingRowData row;
            row.sign = entry.sign;
            row.label = entry.label();
            // The path stays empty for a built-in icon. The cast is needed because this method is
            // const while the theme lookup takes a plain QWidget pointer.
            if (entry.builtInIcon.isEmpty())
                row.icon = settingIconPath(const_cast<Setting *>(this), entry.iconName);
            row.builtInIcon = entry.builtInIcon;
            row.isSwitch = entry.sign == notice;
            // Only youth mode ever shows a value, and only while it is on. The other rows keep an
            // empty string, which setValue() turns into a hidden label.
            if (entry.sign == youthMode && YouthModeService::instance().enabled())
                row.value = S::current()->set_youth_on();
            rows.append(row);
        }
        result.append(rows);
    }
    return result;
}

// An unknown sign gives null, the default that QHash returns for a missing key.
QAbstractButton *Setting::rowFor(int sign) const
{
    return m_rows.value(sign);
}

// The label exists even while youth mode is off; it is then empty and hidden.
QLabel *Setting::youthModeValue() const
{
    const SettingRowButton *row = m_rows.value(youthMode);
    return row ? row->value : nullptr;
}

// Can be run any number of times: it overwrites what the existing buttons show and creates no
// widgets. It leaves the notification switch alone, so a refresh cannot disturb a pending choice.
void Setting::refresh()
{
    const QColor iconColour = ThemeManager::currentTextColor();
    const qreal dpr = devicePixelRatioF();
    for (const QList<SettingRowData> &group : groups()) {
        for (const SettingRowData &data : group) {
            SettingRowButton *row = m_rows.value(data.sign);
            if (!row)
                continue;
            // The button's own text is not painted; the child label shows the words, and text()
            // gives the same ones.
            row->setText(data.label);
            row->label->setText(data.label);
            // A file icon follows the theme through its path, a built-in one through iconColour.
            // Built-in icons are drawn at 18, the others at 17, and the fixed size below has to
            // match.
            row->icon->setPixmap(data.builtInIcon.isEmpty()
                                     ? settingIconPixmap(data.icon, {}, 17, iconColour, dpr)
                                     : settingIconPixmap({}, data.builtInIcon, 18, iconColour, dpr));
            row->icon->setFixedSize(data.builtInIcon.isEmpty() ? QSize(17, 17) : QSize(18, 18));
            row->icon->setProperty("iconPath", data.icon);
            row->setValue(data.value);
            if (row->arrow)
                row->arrow->setPixmap(FStyle::iconfontPixmap(0xE65B, 16, QColor(0x99, 0x99, 0x99), dpr));
        }
    }
    navBar()->setTitle(S::current()->set_name());
}

// The texts were copied into the labels as finished strings, so a language change reaches them
// only by setting them again.
void Setting::changeEvent(QEvent *event)
{
    SettingsScrollPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

// Log-out is caught first because its entry has no page. The notice entry has none either, but its
// row is never connected to this method.
void Setting::open(const Entry &entry)
{
    if (entry.sign == logout) {
        logoutAlertDialog();
        return;
    }
    // entry.page() makes a new page for each tap, so a setting opened twice does not show the old
    // instance.
    if (entry.page)
        startDetached(RouterManager::navigateTo(this, entry.page()), "Setting.open");
}

QCoro::Task<void> Setting::initNoticeSwitch()
{
    // The page may be closed while the value is being read, so the pointer is taken before the
    // wait and tested before any member is touched.
    QPointer<Setting> self = this;
    const bool on = co_await SpUtil::getGlobalMessageNotify();
    if (!self)
        co_return;
    m_notice = on;
    m_noticeSwitch->setChecked(on);
}

// Called after the click has already flipped the button. Turning on is stored and shown at once.
// Turning off is first undone: with m_notice true, the tap leaves the button off, it is set back
// to on, and only the dialog's confirm callback makes it off. Cancelling therefore needs no code
// here.
void Setting::setNoticeSwitch(bool on)
{
    if (on) {
        startDetached(SpUtil::setGlobalMessageNotify(true), "Setting.setGlobalMessageNotify");
        m_notice = true;
        m_noticeSwitch->setChecked(true);
        return;
    }
    // Stays on until the user confirms.
    m_noticeSwitch->setChecked(m_notice);
    // The confirm callback may run after the page is gone. The choice is stored in either case;
    // only the members need the test.
    QPointer<Setting> self = this;
    auto *dialog =
        new ConfirmDialog(S::current()->set_notice_close_tip_content(), [self]() -> QCoro::Task<bool> {
            startDetached(SpUtil::setGlobalMessageNotify(false), "Setting.setGlobalMessageNotify");
            if (self) {
                self->m_notice = false;
                self->m_noticeSwitch->setChecked(false);
            }
            co_return true;
        });
    dialog->setObjectName(QStringLiteral("settingNoticeDialog"));
    dialog->setTitle(S::current()->set_notice_close_tip_title());
    // The picture is an extra: if the dialog's layout is of another kind, the question appears
    // without it. Index 0 puts it above everything else in that layout.
    if (auto *outer = qobject_cast<QVBoxLayout *>(dialog->layout())) {
        auto *picture = new QLabel(dialog);
        picture->setObjectName(QStringLiteral("settingNoticePicture"));
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(settingIconPixmap(QStringLiteral(":/assets/images/set/icon_set_notice_switch.svg"),
                                             {}, 96, {}, devicePixelRatioF()));
        picture->setContentsMargins(0, 20, 0, 0);
        outer->insertWidget(0, picture);
    }
    startDetached(ConfirmDialog::show(this, dialog), "Setting.noticeDialog");
}

void Setting::logoutAlertDialog()
{
    // The confirm callback is left empty because the confirm button gets its own handler below.
    auto dialog = QPointer<ConfirmDialog>(new ConfirmDialog(S::current()->set_logout_ask(), {}));
    dialog->setObjectName(QStringLiteral("settingLogoutDialog"));
    QFont font = dialog->messageLabel()->font();
    font.setPixelSize(16);
    dialog->messageLabel()->setFont(font);
    dialog->cancelButton()->setStyleSheet(
        QStringLiteral("color:%1;").arg(ThemeManager::currentTextColor().name()));
    dialog->confirmButton()->setText(S::current()->set_logout());
    dialog->confirmButton()->setStyleSheet(QStringLiteral("color:%1;").arg(kSettingLogoutRed.name()));
    // Closes first, then signs out; nothing else on the way.
    QObject::disconnect(dialog->confirmButton(), nullptr, dialog, nullptr);
    // Tied to the dialog, not to the page. handleLogout() is static and the lambda captures no
    // Setting, so signing out goes on even when this page is destroyed on the way. The dialog is
    // not touched after dismiss().
    connect(dialog->confirmButton(), &QPushButton::clicked, dialog.data(), [dialog] {
        dialog->dismiss();
        startDetached(handleLogout(), "Setting.handleLogout");
    });
    startDetached(ConfirmDialog::show(this, dialog), "Setting.logoutDialog");
}

QCoro::Task<void> Setting::handleLogout()
{
    // Before anything is cleared: the login page goes on the whole window even from the detail pane.
    QPointer<Navigator> root = Navigator::root();
    auto clearing = ApiLogin::clearSignedInState(); // docs/coroutines.md
    co_await std::move(clearing);
    // The login page is built only now, with the old state cleared. If the root navigator has gone
    // meanwhile, the user is still signed out but no page is pushed.
    if (root)
        root->pushAndRemoveAllPage(new Login());
}
