/*
 * Shows a list of on/off privacy settings and sends each change to the service. The current user's
 * record in UserInfoVm is the source of truth: rebuild copies it to the switches, and toggle
 * changes a copy, starts the request and rebuilds. A refused change comes back through
 * addFriendVerifyReverted, which triggers another rebuild. The kind string ties a row, its switch
 * and its record field together.
 */
#include "app/views/my/set/set_privacy_switch_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/provider/user_info_vm.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "l10n/s.h"

namespace {

// Takes its arguments by value, so the coroutine frame owns the record and the kind for as long as
// the request runs, even if the page is closed meanwhile.
QCoro::Task<void> sendPrivacySwitch(AuthedInfo record, int status, QString kind)
{
    auto sending =
        UserInfoVm::instance().updateUserAddFriendVerify(std::move(record), status, std::move(kind));
    co_await std::move(sending);
}

} // namespace

SetPrivacySwitchPage::SetPrivacySwitchPage(const QList<Row> &rows, QWidget *parent)
    // Both pages carry the add-friend title, the search page included.
    : SettingsScrollPage(S::current()->set_privacy_tip_3(), QMargins(15, 15, 15, 15), parent)
{
    auto *card = new SettingsCard(content());
    card->setObjectName(QStringLiteral("setPrivacySwitchCard"));
    bool first = true;
    for (const Row &row : rows) {
        // Dividers go only between rows, so the first row gets none above it.
        if (!first)
            card->addDivider();
        first = false;
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("setPrivacyRow-") + row.kind);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(row.text, line);
        label->setTextFormat(Qt::PlainText);
        QFont f = label->font();
        f.setPixelSize(qRound(FStyle::fontSize16()));
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
        label->setPalette(pal);
        layout->addWidget(label);
        layout->addStretch(1);
        auto *toggle = new ChatSettingSwitch(QColor::fromRgba(0xFF0063FF), line);
        toggle->setObjectName(QStringLiteral("setPrivacySwitch-") + row.kind);
        toggle->setCheckable(true);
        toggle->setAccessibleName(row.text);
        layout->addWidget(toggle);
        card->addRow(line);
        // The handler needs its own copy, as the row list passed to the constructor may be gone
        // when a click comes.
        const QString kind = row.kind;
        // The clicked signal reports user actions only. With toggled, each setChecked in rebuild
        // would start a request as well.
        connect(toggle, &QAbstractButton::clicked, this, [this, kind](bool on) { this->toggle(kind, on); });
        m_entries.append({row.kind, toggle});
    }
    column()->addWidget(card);
    column()->addStretch(1);
    connect(&UserInfoVm::instance(), &UserInfoVm::addFriendVerifyReverted, this,
            &SetPrivacySwitchPage::rebuild);
    // Sets the initial states, which is possible only now that m_entries is filled.
    rebuild();
}

// Returns nullptr for a kind this page does not have, such as "phone" on the add-friend page.
ChatSettingSwitch *SetPrivacySwitchPage::switchFor(const QString &kind) const
{
    for (const Entry &entry : m_entries) {
        if (entry.kind == kind)
            return entry.toggle;
    }
    return nullptr;
}

QStringList SetPrivacySwitchPage::kinds() const
{
    QStringList out;
    for (const Entry &entry : m_entries)
        out << entry.kind;
    return out;
}

void SetPrivacySwitchPage::rebuild()
{
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    for (const Entry &entry : m_entries) {
        const auto field = UserInfoVm::addFriendVerifyField(entry.kind);
        // Only "1" counts as on; "2", an empty field or a kind without a field shows as off. The
        // field is a pointer to a member of the record, tested before it is used.
        entry.toggle->setChecked(field && user.*field == QStringLiteral("1"));
    }
}

// Does nothing for a kind without a field, so no request is sent for it.
void SetPrivacySwitchPage::toggle(const QString &kind, bool on)
{
    const auto field = UserInfoVm::addFriendVerifyField(kind);
    if (!field)
        return;
    // This is a copy; the shared record changes only when the model takes the new one over.
    AuthedInfo record = UserInfoVm::instance().currentUser();
    // The record holds the state as text while the request takes a number, so both must be derived
    // from the same flag: on is "1" and 1, off is "2" and 2.
    record.*field = on ? QStringLiteral("1") : QStringLiteral("2");
    // The model takes the field before its first wait, so the rebuild below already shows it.
    startDetached(sendPrivacySwitch(std::move(record), on ? 1 : 2, kind),
                  "UserInfoVm.updateUserAddFriendVerify");
    rebuild();
}
