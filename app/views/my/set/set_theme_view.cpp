/*
 * Maps the three theme modes onto two switches. A click asks the theme manager for a mode, and
 * showMode then sets both switches from the mode the manager reports. Its changed signal leads to
 * showMode too, so a mode set elsewhere also appears here. The page keeps no mode of its own, and
 * without a manager it shows light.
 */
#include "app/views/my/set/set_theme_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/styles/font_scale.h"
#include "app/theme/theme_manager.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "l10n/s.h"

namespace {

const QColor kThemeSwitchBlue(0x00, 0x63, 0xFF);

// Reads the mode from the manager each time, with light as the fallback when there is none.
ThemeManager::ThemeMode setThemeSavedMode()
{
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->mode() : ThemeManager::ThemeMode::light;
}

void setThemeApply(ThemeManager::ThemeMode mode)
{
    if (ThemeManager *manager = ThemeManager::instance())
        manager->setMode(mode);
}

} // namespace

SetThemeView::SetThemeView(QWidget *parent)
    : SettingsScrollPage(S::current()->set_theme(), QMargins(15, 15, 15, 15), parent)
{
    setObjectName(QStringLiteral("SetThemeView"));
    const S &s = *S::current();

    // Builds one card with a title, an optional hint and a switch, adds it to the page and returns
    // the switch, so that the caller can store and connect it.
    const auto card = [this](const QString &title, const QString &tip, const QString &name) {
        auto *box = new SettingsCard(content());
        auto *row = new QWidget(box);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *label = new QLabel(title, row);
        label->setTextFormat(Qt::PlainText);
        font_scale::tag(label, 16);
        texts->addWidget(label);
        // Only the system card passes a tip; the dark card passes an empty string and gets no hint
        // label.
        if (!tip.isEmpty()) {
            auto *hint = new QLabel(tip, row);
            hint->setObjectName(QStringLiteral("setThemeSystemTip"));
            hint->setTextFormat(Qt::PlainText);
            hint->setWordWrap(true);
            QPalette grey = hint->palette();
            grey.setColor(QPalette::WindowText, QColor(0x99, 0x99, 0x99));
            hint->setPalette(grey);
            font_scale::tag(hint, 12);
            texts->addWidget(hint);
        }
        line->addLayout(texts, 1);
        auto *toggle = new ChatSettingSwitch(kThemeSwitchBlue, row);
        toggle->setObjectName(name);
        toggle->setCheckable(true);
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        box->addRow(row);
        column()->addWidget(box);
        column()->addSpacing(10);
        return toggle;
    };
    m_system = card(s.set_theme_system(), s.set_theme_system_tip(), QStringLiteral("setThemeSystemSwitch"));
    m_dark = card(s.set_theme(), QString(), QStringLiteral("setThemeDarkSwitch"));
    column()->addStretch(1);

    // The handlers listen to clicked, which setChecked does not emit, so showMode can set the
    // switches without starting another mode change.
    connect(m_dark, &QAbstractButton::clicked, this, &SetThemeView::setDark);
    connect(m_system, &QAbstractButton::clicked, this, &SetThemeView::setFollowSystem);
    if (ThemeManager *manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, &SetThemeView::showMode);
    showMode();
}

// Either choice ends following the system: with the system switch on, turning dark on selects dark
// and showMode then clears the system switch.
void SetThemeView::setDark(bool on)
{
    setThemeApply(on ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
    // The clicked switch has already flipped by itself. Without a manager no mode was applied, and
    // this call turns it back off.
    showMode();
}

void SetThemeView::setFollowSystem(bool on)
{
    // Off again: back to the user's last own choice, which the dark switch does not show while the
    // system is followed.
    const ThemeManager *manager = ThemeManager::instance();
    // With dark chosen and then the system followed, switching this off asks for ownMode, which
    // gives dark again; without a manager the fallback is light.
    if (on)
        setThemeApply(ThemeManager::ThemeMode::system);
    else
        setThemeApply(manager ? manager->ownMode() : ThemeManager::ThemeMode::light);
    showMode();
}

void SetThemeView::showMode()
{
    // Both switches, not only the one touched: otherwise one could show a mode that is not in force.
    const ThemeManager::ThemeMode mode = setThemeSavedMode();
    // The modes exclude one another, so at most one switch is on and light shows as both off.
    // While the system is followed the dark switch stays off, even if the system itself is dark.
    m_dark->setChecked(mode == ThemeManager::ThemeMode::dark);
    m_system->setChecked(mode == ThemeManager::ThemeMode::system);
}
