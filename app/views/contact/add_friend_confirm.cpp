/*
 * Shows the page where a friend request is written and sent. The uid comes from the route argument
 * and the text starts with a greeting and the user's nickname. m_requestText holds the last
 * accepted text: onTextChanged either takes the field's content into it or puts the field back to
 * it, and sendAddFriend sends it rather than reading the field.
 */
#include "app/views/contact/add_friend_confirm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/components/f_nav_bar.h"
#include "app/provider/authed_info.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/im_toast.h"
#include "app/utils/text_characters.h"
#include "app/views/contact/utils/friend_frames.h"
#include "l10n/s.h"

namespace {

// Accepts the record by value or by shared pointer. A missing argument, another type or a null
// pointer gives an empty uid.
QString confirmUidOf(const std::optional<QVariant> &argument)
{
    if (!argument)
        return {};
    if (argument->canConvert<AuthedInfo>())
        return argument->value<AuthedInfo>().uid();
    if (argument->canConvert<std::shared_ptr<AuthedInfo>>()) {
        const auto record = argument->value<std::shared_ptr<AuthedInfo>>();
        return record ? record->uid() : QString();
    }
    return {};
}

} // namespace

// The uid is read from m_argument because the parameter has been moved from, so m_argument must be
// declared before m_friendUid.
AddFriendConfirm::AddFriendConfirm(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument)), m_friendUid(confirmUidOf(m_argument))
{
    setObjectName(QStringLiteral("AddFriendConfirm"));
    const S &s = *S::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(s.contact_add_friend(), this);
    column->addWidget(m_navBar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(8);
    auto *label = new QLabel(s.contact_info_operate_add_describe(), this);
    label->setObjectName(QStringLiteral("add-friend-confirm-label"));
    label->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(label);

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("add-friend-confirm-field"));
    // Tab moves on to the next control instead of typing a tab character into the request.
    m_field->setTabChangesFocus(true);
    const QFontMetrics metrics(m_field->font());
    m_field->setFixedHeight(metrics.lineSpacing() * kMaxLines + 16);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit#add-friend-confirm-field { border: none; "
                                          "border-radius: 8px; padding: 4px; background: rgba(127, 127, 127, "
                                          "0.12); }"));
    body->addWidget(m_field);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("add-friend-confirm-counter"));
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(m_counter, 0, Qt::AlignRight);

    m_send = new QPushButton(s.contact_info_operate_add_sure(), this);
    m_send->setObjectName(QStringLiteral("add-friend-confirm-send"));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setMinimumHeight(44);
    m_send->setStyleSheet(
        QStringLiteral("QPushButton#add-friend-confirm-send { border: none; border-radius: 8px; "
                       "background: #0063FF; color: white; font-size: 16px; }"));
    connect(m_send, &QPushButton::clicked, this, [this] { sendAddFriend(); });
    body->addSpacing(16);
    body->addWidget(m_send);
    body->addStretch(1);
    column->addLayout(body, 1);

    // The prefill goes in as it is, even beyond the limit; only typing is held to it.
    m_requestText = s.contact_info_operate_add_im_is() +
                    UserInfoVm::instance().currentUser().nickname.value_or(QString());
    // m_requestText already holds the prefill, as the text that the first edit is compared with.
    m_field->setPlainText(m_requestText);
    m_counter->setText(QStringLiteral("%1/%2").arg(text_characters::count(m_requestText)).arg(kMaxLength));
    connect(m_field, &QPlainTextEdit::textChanged, this, &AddFriendConfirm::onTextChanged);
}

// An edit is refused only if it breaks a limit and also goes further than the last accepted text,
// so an overlong prefill can still be shortened. If the limit were 50 and the prefill 60, deleting
// down to 59 would be accepted, and going back to 60 then refused. Line breaks follow the same
// rule.
void AddFriendConfirm::onTextChanged()
{
    if (m_reverting)
        return;
    const QString typed = m_field->toPlainText();
    const int typedCount = text_characters::count(typed);
    const bool tooLong = typedCount > kMaxLength && typedCount > text_characters::count(m_requestText);
    const bool tooManyLines = m_field->document()->blockCount() > kMaxLines &&
                              typed.count(QLatin1Char('\n')) > m_requestText.count(QLatin1Char('\n'));
    if (tooLong || tooManyLines) {
        // Refused like a full field refuses a key: the text stays as it was, the cursor where it was.
        // The cursor goes back to where the refused text would have started.
        const int inserted = std::max(0, int(typed.size() - m_requestText.size()));
        // Lengths and cursor positions both count UTF-16 units here, unlike the limit. Pasting
        // "XY" after the "a" of "abc" leaves the cursor at 3 with 2 inserted, so it returns to 1.
        const int cursor =
            std::clamp(m_field->textCursor().position() - inserted, 0, int(m_requestText.size()));
        // setPlainText emits textChanged before it returns; the flag makes that nested call leave
        // at once.
        m_reverting = true;
        m_field->setPlainText(m_requestText);
        // setPlainText moves the cursor to the start, and textCursor() returns a copy, so the
        // position must be set on it and handed back.
        QTextCursor at = m_field->textCursor();
        at.setPosition(cursor);
        m_field->setTextCursor(at);
        m_reverting = false;
        return;
    }
    m_requestText = typed;
    m_counter->setText(QStringLiteral("%1/%2").arg(text_characters::count(m_requestText)).arg(kMaxLength));
}

bool AddFriendConfirm::sendAddFriend()
{
    // On failure the page stays open with its text, ready for another try.
    if (!friend_frames::send(friend_frames::kRequest,
                             friend_frames::requestBody(m_friendUid, m_requestText))) {
        IMToast::showDetached(S::current()->general_check_network());
        return false;
    }
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // Removing the route comes last, and nothing uses the page after it.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
    return true;
}
