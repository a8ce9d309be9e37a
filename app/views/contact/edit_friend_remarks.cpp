/*
 * Builds a page with a remark field, a description field and a save button, and sends the edited
 * texts to the service. The friend's record is looked up once on construction, fills the fields
 * and is the object a save changes. Each edit is cut to its limit on the spot, so the counter and
 * a later save read the shortened text. A save is a coroutine that outlives the click: it sends
 * first, and on success updates the record, then the friend and session view models, then closes
 * the page.
 */
#include "app/views/contact/edit_friend_remarks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/api/api_contact.h"
#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_characters.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

constexpr int kRemarkDescHeight = 200;

QPlainTextEdit *editRemarkField(const QString &text, const QString &hint, const QString &name,
                                QWidget *parent)
{
    auto *field = new QPlainTextEdit(parent);
    field->setObjectName(name);
    field->setPlainText(text);
    field->setPlaceholderText(hint);
    field->setFrameShape(QFrame::NoFrame);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont font = field->font();
    font.setPixelSize(15);
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, ThemeManager::currentCardColor());
    palette.setColor(QPalette::Text, ThemeManager::currentTextColor());
    field->setPalette(palette);
    return field;
}

} // namespace

// m_record may be null; the fields then start empty and updateSign returns before sending
// anything.
EditFriendRemarks::EditFriendRemarks(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditFriendRemarks"));
    m_record = contact_page_kit::cachedRecordOf(m_argument);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->edit_friend_remark(), this);
    m_save = new QPushButton(S::current()->save(), m_navBar);
    m_save->setObjectName(QStringLiteral("saveRemark"));
    m_save->setFlat(true);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#0063FF;"
                                         "font-size:16px;padding:0 12px;}"));
    m_navBar->setActions({m_save});
    page->addWidget(m_navBar);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(8);
    column->addWidget(contact_page_kit::text(S::current()->edit_friend_remark_title(), 14, content,
                                             contact_page_kit::kGrey));
    const QString remark = m_record ? m_record->friendRemark.value_or(QString()) : QString();
    const QString desc = m_record ? m_record->friendMoreDesc.value_or(QString()) : QString();
    m_remark = editRemarkField(remark, S::current()->edit_friend_remark_tip(), QStringLiteral("remarkField"),
                               content);
    m_remark->setFixedHeight(64);
    column->addWidget(m_remark);
    column->addSpacing(8);
    column->addWidget(
        contact_page_kit::text(S::current()->edit_friend_desc(), 14, content, contact_page_kit::kGrey));
    m_desc =
        editRemarkField(desc, S::current()->edit_friend_desc_tip(), QStringLiteral("descField"), content);
    m_desc->setFixedHeight(kRemarkDescHeight);
    column->addWidget(m_desc);
    m_counter = contact_page_kit::text(QString(), 13, content, contact_page_kit::kGrey);
    m_counter->setObjectName(QStringLiteral("descCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    column->addStretch(1);
    page->addWidget(content, 1);

    // Connected after the fields were filled, so a stored text is not cut on opening, only at the
    // first change.
    connect(m_remark, &QPlainTextEdit::textChanged, this, [this] { limitField(m_remark, kRemarkLimit); });
    // The cut comes first so that the counter shows what is left. limitField replaces the text
    // with signals blocked, so no second textChanged would refresh the counter.
    connect(m_desc, &QPlainTextEdit::textChanged, this, [this] {
        limitField(m_desc, kDescLimit);
        updateCounter();
    });
    connect(m_save, &QPushButton::clicked, this,
            [this] { startDetached(updateSign(), "EditFriendRemarks: save"); });
    // Filling the field above reached no slot, so the first count has to be requested here.
    updateCounter();
}

void EditFriendRemarks::limitField(QPlainTextEdit *field, int limit)
{
    const QString text = field->toPlainText();
    const QString cut = text_characters::cut(text, limit);
    // Sizes are compared with each other, not with the limit: equal sizes mean nothing was cut.
    // Returning here leaves the cursor and undo history alone during ordinary typing.
    if (cut.size() == text.size())
        return;
    // setPlainText emits textChanged, which would call this method again from within itself.
    const QSignalBlocker blocker(field);
    field->setPlainText(cut);
    // setPlainText puts the cursor at the start, so without this the next typed character would
    // land before the text.
    field->moveCursor(QTextCursor::End);
}

void EditFriendRemarks::updateCounter()
{
    // Counts with the same helper family that limitField cuts with, giving for example "12/500".
    m_counter->setText(
        QStringLiteral("%1/%2").arg(text_characters::count(m_desc->toPlainText())).arg(kDescLimit));
}

QCoro::Task<void> EditFriendRemarks::updateSign()
{
    // m_saving drops a second click while a request is running. It is set just before the await
    // and cleared right after it.
    if (!m_record || m_record->uid().isEmpty() || m_saving)
        co_return;
    // The page can be destroyed during the await. The weak pointer detects that, while the shared
    // pointer and the copied texts let the record still be updated without the page.
    QPointer<EditFriendRemarks> self(this);
    const std::shared_ptr<AuthedInfo> record = m_record;
    const QString desc = m_desc->toPlainText();
    const QString typed = m_remark->toPlainText();
    // An empty field keeps what the friend is called: the nickname field holds the remark when one is set.
    QString remark = typed;
    // With an empty field and the nickname "Ann", "Ann" is sent and later stored as friendRemark,
    // while typed stays empty.
    if (remark.isEmpty())
        remark = record->nickname.value_or(QString());
    m_saving = true;
    const BaseResponse response =
        co_await ApiContact::instance().setFriendRemark(record->uid(), desc, remark);
    if (self)
        self->m_saving = false;
    // On failure the record and the page stay as they are, and since m_saving is already reset the
    // user can press save again.
    if (!response.isSuccess())
        co_return;
    record->friendRemark = remark;
    record->friendMoreDesc = desc;
    FriendVm::instance().updateFriendInfo(record);
    SessionVm::SessionUpdate update;
    // Tests typed, not remark, so the nickname used as a fallback is not passed on to the
    // sessions.
    if (!typed.isEmpty())
        update.nickname = typed;
    SessionVm::instance().updateSessions(record->uid(), 0, update);
    if (!self)
        co_return;
    // Pops only while this page is on top; if another page was opened during the request, pop
    // would close that one.
    if (Navigator *navigator = Navigator::maybeOf(self); navigator && navigator->topWidget() == self)
        navigator->pop();
}
