/*
 * Edits the automatic reply: a switch for its state, its text, and a link to the chat bubbles. The
 * page opens with the values in the user record, then replaces the text with the one the service
 * returns. Changes are not applied directly: the switch and the dialog each leave a wish in
 * m_wantedStatus or m_wantedContent, and sendWishes sends these one at a time. Only a successful
 * reply alters m_enabled, m_content and the user record, after which showState redraws. Turning
 * the switch on without a membership leads to a dialog instead.
 */
#include "app/views/my/set/auto_reply_setting_page.h"

#include <algorithm>
#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

#include "app/components/confirm_dialog.h"
#include "app/desktop/desktop_payment.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/emoji_text.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/utils/pane_scope.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/my/api_vip_kp.h"
#include "app/views/my/bubble_mall_page.h"
#include "app/views/my/set/auto_reply_content_dialog.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "app/views/my/vip_view.h"
#include "l10n/s.h"

namespace {

const QColor kAutoReplyGrey(0x99, 0x99, 0x99);
const QColor kAutoReplyBlue(0x00, 0x63, 0xFF);
// The height limit of the preview on the page; the dialog edits the full text.
constexpr int kAutoReplyLines = 2;

// `base` is the size without the user's font offset.
QLabel *autoReplyLabel(const QString &text, double base, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    font_scale::tag(label, base);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    label->setPalette(pal);
    return label;
}

// `text` in at most `lines` lines of `width`, the last one cut with an ellipsis when more would follow.
// Measured with the emoji in the colour face they are drawn in.
QString autoReplyElided(const QFont &font, const QString &text, int width, int lines)
{
    QString flowing = text;
    // QTextLayout lays out a single paragraph and does not break at a newline, but it does at a
    // line separator.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const EmojiText::Prepared prepared = EmojiText::prepare(flowing, font);
    // The lines' positions and the emoji formats refer to the prepared text, so the slices below
    // must be cut from it and not from the original.
    flowing = prepared.text;
    QTextLayout layout(flowing, font);
    layout.setFormats(prepared.formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    // With two lines, "A", "B" and "C" on separate lines become "A" and "B C": the last permitted
    // line takes all that remains, with the breaks turned into spaces, and is then cut to the
    // width. A text that ends sooner leaves the loop through the invalid line.
    while (shown.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line has no text until it has a width; the start and length read below depend on this
        // call.
        line.setLineWidth(width);
        if (shown.size() == lines - 1) {
            QString rest = flowing.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            shown << EmojiText::elidedText(font, rest, Qt::ElideRight, width);
            break;
        }
        // Separators and the blanks left at a wrap are dropped, since the lines are joined with
        // newlines again at the end.
        QString part = flowing.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        shown << part.trimmed();
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

// The reply's text right-aligned in at most two lines, or "未设置" in grey.
class AutoReplyContentText : public QLabel {
public:
    explicit AutoReplyContentText(QWidget *parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("autoReplyContent"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Ignoring the text's own width keeps a long reply from widening the page; the label takes
        // what the row gives it and cuts the text to that.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        font_scale::tag(this, 14);
    }
    void setContent(const QString &content)
    {
        // The full text is kept apart, because the label's own text is the shortened form and
        // could not be cut again for a wider row.
        m_content = content;
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText,
                     content.isEmpty() ? kAutoReplyGrey : ThemeManager::currentTextColor());
        setPalette(pal);
        relayout();
    }

protected:
    // The cut depends on the width, so each new size starts again from the full text.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        relayout();
    }
    void paintEvent(QPaintEvent *) override
    {
        // Emoji in colour.
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        EmojiText::draw(painter, contentsRect(), int(alignment()), text());
    }
    bool event(QEvent *event) override
    {
        // The font size changed: the two lines are cut afresh.
        if (event->type() == font_scale::changeEventType())
            relayout();
        return QLabel::event(event);
    }

private:
    void relayout()
    {
        if (m_content.isEmpty()) {
            setText(S::current()->auto_reply_not_set());
            return;
        }
        // At least 40 is assumed, as the label can be narrower before its first layout: a width of
        // 0 is measured as 40, and the following resize corrects it.
        setText(autoReplyElided(font(), m_content, std::max(40, width()), kAutoReplyLines));
    }
    QString m_content;
};

} // namespace

AutoReplySettingPage::AutoReplySettingPage(QWidget *parent)
    : SettingsScrollPage(S::current()->vip_feature_settings(), QMargins(15, 15, 15, 15), parent)
{
    setObjectName(QStringLiteral("AutoReplySettingPage"));
    auto *card = new SettingsCard(SettingsScrollPage::content());
    card->setObjectName(QStringLiteral("autoReplyCard"));

    auto *statusLine = new QWidget(card);
    auto *statusLayout = new QHBoxLayout(statusLine);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(autoReplyLabel(S::current()->auto_reply_enable(), 16, statusLine));
    statusLayout->addStretch(1);
    m_switch = new ChatSettingSwitch(kAutoReplyBlue, statusLine);
    m_switch->setObjectName(QStringLiteral("autoReplySwitch"));
    // A click flips the switch before the signal is sent, so wanted is the new state; the handler
    // then puts the old one back.
    m_switch->setCheckable(true);
    m_switch->setAccessibleName(S::current()->auto_reply_enable());
    statusLayout->addWidget(m_switch);
    card->addRow(statusLine);
    card->addDivider();
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool wanted) {
        // The switch shows the stored state until the service has taken the change.
        showState();
        startDetached(changeStatus(wanted), "AutoReplySettingPage: switch");
    });

    auto *contentLine = new QWidget(card);
    auto *contentLayout = new QHBoxLayout(contentLine);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    contentLayout->addWidget(autoReplyLabel(S::current()->auto_reply_content(), 16, contentLine));
    auto *text = new AutoReplyContentText(contentLine);
    // showState casts this pointer back to AutoReplyContentText, so no other kind of label may be
    // stored here.
    m_contentLabel = text;
    contentLayout->addWidget(text, 1);
    m_edit = new QPushButton(S::current()->set_name(), contentLine);
    m_edit->setObjectName(QStringLiteral("autoReplyEdit"));
    m_edit->setFlat(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    font_scale::tag(m_edit, 14);
    m_edit->setStyleSheet(
        QStringLiteral("QPushButton { color: #0063FF; border: none; background: transparent; "
                       "padding: 4px 0px; }"));
    contentLayout->addWidget(m_edit);
    card->addRow(contentLine);
    card->addDivider();
    connect(m_edit, &QPushButton::clicked, this,
            [this] { startDetached(editContent(), "AutoReplySettingPage: edit"); });

    m_bubbles = new SettingsRow(S::current()->my_chat_bubbles(), true, card);
    m_bubbles->setObjectName(QStringLiteral("autoReplyBubbles"));
    card->addRow(m_bubbles);
    connect(m_bubbles, &QAbstractButton::clicked, this, &AutoReplySettingPage::openBubbles);

    column()->addWidget(card);
    column()->addStretch(1);

    // The record first, at once; the service's stored text when it comes.
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    // Exactly "1" means on; any other or missing value counts as off.
    m_enabled = user.automaticReplyStatus == QStringLiteral("1");
    m_content = user.automaticReplyContent.value_or(QString());
    m_loading = false;
    showState();
    // Runs after the record has been shown, so the page is filled even if the request fails.
    startDetached(loadReply(), "AutoReplySettingPage: load");
}

ConfirmDialog *AutoReplySettingPage::vipDialog() const
{
    return m_vipDialog;
}

AutoReplyContentDialog *AutoReplySettingPage::contentDialog() const
{
    return m_contentDialog;
}

// Membership is a whole number above zero, with blanks around it allowed: " 2 " passes, while "0",
// "-1", "abc", an empty text and a missing value do not.
bool AutoReplySettingPage::isVipMember(const std::optional<QString> &userVip)
{
    if (!userVip)
        return false;
    bool number = false;
    const qlonglong level = userVip->trimmed().toLongLong(&number);
    return number && level > 0;
}

// Safe from loops: setChecked does not emit clicked, so drawing the state cannot start another
// change.
void AutoReplySettingPage::showState()
{
    m_switch->setChecked(m_enabled);
    static_cast<AutoReplyContentText *>(m_contentLabel)->setContent(m_content);
}

QCoro::Task<void> AutoReplySettingPage::loadReply()
{
    QPointer<AutoReplySettingPage> self(this);
    auto asking = ApiVipKp::instance().getAutomaticReply();
    const BaseResponse reply = co_await std::move(asking);
    if (!self)
        co_return;
    // Read as sent (a plain list): anything else keeps the record's text.
    if (reply.isSuccess() && reply.data.is_array() && !reply.data.empty() && reply.data.front().is_object()) {
        // A first entry without this field leaves the shown text untouched.
        if (std::optional<QString> content = json_util::textForm(reply.data.front(), "content")) {
            m_content = std::move(*content);
            showState();
        }
    }
    // Sent after a failed or unusable reply too; it reports that loading has ended, not that it
    // succeeded.
    emit replyLoaded();
}

QCoro::Task<void> AutoReplySettingPage::changeStatus(bool wanted)
{
    showState();
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    // Only turning the reply on needs a membership; a user whose membership has run out can still
    // turn it off.
    if (wanted && !isVipMember(user.userVip)) {
        openVipDialog();
        co_return;
    }
    if (user.uid().isEmpty())
        co_return;
    // Stored before sendWishes is called: if an update is already running, that call returns at
    // once and the running loop picks the wish up.
    m_wantedStatus = wanted;
    auto sending = sendWishes();
    co_await std::move(sending);
}

QCoro::Task<void> AutoReplySettingPage::editContent()
{
    QPointer<AutoReplySettingPage> self(this);
    auto *dialog = new AutoReplyContentDialog(m_content);
    m_contentDialog = dialog;
    NavigatorDialogOptions options;
    // A page inside the detail pane opens the dialog in the pane's own navigator, any other in the
    // root one.
    options.useRootNavigator = !pane_scope::isInDetailPane(this);
    auto shown = Navigator::showDialog(this, dialog, options); // docs/coroutines.md
    const std::optional<QVariant> result = co_await std::move(shown);
    // No result means the dialog was left without confirming.
    if (!self || !result)
        co_return;
    // Blanks at both ends are dropped here, as the dialog returns the raw text. "  hi " is saved
    // as "hi"; a text of blanks alone ends like a cancel and the stored reply stays.
    const QString text = result->toString().trimmed();
    if (text.isEmpty())
        co_return;
    auto saving = saveContent(text);
    co_await std::move(saving);
}

// The text is taken by value, so it belongs to the coroutine and not to a caller that may have
// finished.
QCoro::Task<void> AutoReplySettingPage::saveContent(QString text)
{
    if (UserInfoVm::instance().currentUser().uid().isEmpty())
        co_return;
    m_wantedContent = std::move(text);
    auto sending = sendWishes();
    co_await std::move(sending);
}

QCoro::Task<void> AutoReplySettingPage::sendWishes()
{
    // One update at a time: a wish made while one is on its way waits for its answer, the last wish of
    // each kind winning, and then goes with the switch state as the service has it by then.
    if (m_changing)
        co_return;
    QPointer<AutoReplySettingPage> self(this);
    // Set before the first wait, so that a call arriving during it sees the flag.
    m_changing = true;
    // Checked again after each reply, which is how wishes made in the meantime get sent. When both
    // kinds wait, the switch goes first.
    while (self && (m_wantedStatus || m_wantedContent)) {
        const QString uid = UserInfoVm::instance().currentUser().uid();
        if (uid.isEmpty())
            break;
        std::optional<QString> content;
        bool enabled = m_enabled;
        if (m_wantedStatus) {
            enabled = *m_wantedStatus;
            // Cleared before the wait; clearing it afterwards would erase a newer wish made during
            // it.
            m_wantedStatus.reset();
            // Happens when the user clicks twice while turning the reply off: the switch still
            // shows on, so both clicks wish for off. The first update sets m_enabled to false, and
            // the second wish then matches it and is dropped.
            if (enabled == m_enabled)
                continue; // already the stored state
        } else {
            // A text goes out with the stored switch state, and a switch change goes out without a
            // text, so neither overwrites the other.
            content = m_wantedContent;
            m_wantedContent.reset();
        }
        const QString status = enabled ? QStringLiteral("1") : QStringLiteral("0");
        auto updating = ApiVipKp::instance().updateAutomaticReplyStatusAndInfo(status, uid, content);
        const BaseResponse reply = co_await std::move(updating);
        // The members went with the page, so the coroutine ends without resetting the flag.
        if (!self)
            co_return;
        if (reply.isSuccess()) {
            if (content) {
                m_content = *content;
                // The record is what the constructor reads, so a page opened later starts with the
                // saved text.
                UserInfoVm::instance().patchCurrentUser(
                    [&content](AuthedInfo &r) { r.automaticReplyContent = *content; });
            } else {
                m_enabled = enabled;
                UserInfoVm::instance().patchCurrentUser(
                    [&status](AuthedInfo &r) { r.automaticReplyStatus = status; });
            }
            showState();
            IMToast::showDetached(S::current()->auto_reply_saved());
        } else if (!reply.serviceMsg().isEmpty()) {
            IMToast::showDetached(reply.serviceMsg());
        }
        // Sent once for each answered update, failed ones included; a dropped wish sends nothing.
        emit changeFinished(reply.isSuccess());
    }
    // Also reached when the loop stops for want of a uid, so a later change can start sending
    // again.
    if (self)
        m_changing = false;
}

void AutoReplySettingPage::openVipDialog()
{
    // One dialog at a time: further clicks on the switch leave the open one as it is.
    if (m_vipDialog)
        return;
    QPointer<AutoReplySettingPage> self(this);
    // The action is needed to construct the dialog, yet it must know the dialog for the gate. It
    // therefore gets a shared, still empty pointer that is filled right after construction.
    auto holder = std::make_shared<QPointer<ConfirmDialog>>();
    ConfirmDialog::Action action = [self, holder]() -> QCoro::Task<bool> {
        // The desktop takes no payment: the gate says so over the dialog, which stays.
        if (!DesktopPayment::allow(holder->data()))
            co_return false;
        // The dialog may outlast the page, and without the page there is nothing to navigate from.
        if (self)
            startDetached(RouterManager::navigateTo(self, new VipView), "AutoReplySettingPage: VIP");
        co_return true;
    };
    auto *dialog = new ConfirmDialog(S::current()->auto_reply_vip_only(), std::move(action));
    *holder = dialog;
    dialog->setObjectName(QStringLiteral("autoReplyVipDialog"));
    dialog->setTitle(S::current()->dynamics_dialog_prompt());
    dialog->cancelButton()->setText(S::current()->cancel());
    dialog->confirmButton()->setText(S::current()->z_vip_tip_5());
    m_vipDialog = dialog;
    startDetached(ConfirmDialog::show(this, dialog), "AutoReplySettingPage: VIP dialog");
}

void AutoReplySettingPage::openBubbles()
{
    startDetached(RouterManager::navigateTo(this, new BubbleMallPage), "AutoReplySettingPage: bubbles");
}
