#include "app/views/chat/group/edit_group_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/http/base_response.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_characters.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/widget/chat_info_rows.h"
#include "l10n/s.h"

namespace {

const QColor kEditNoticeBlue = QColor::fromRgba(0xFF0063FF);

QLabel *editNoticeGrey(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:#999999;"));
    return label;
}

QPushButton *editNoticeBlueButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:15px;color:%1;}")
            .arg(kEditNoticeBlue.name()));
    return button;
}

} // namespace

EditGroupNotice::EditGroupNotice(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditGroupNotice"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(palette);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    const S *s = S::current();
    m_navBar = new FNavBar(s->chat_group_info_edit_notice(), this);
    page->addWidget(m_navBar);

    m_groupId = m_argument ? m_argument->toString() : QString();
    const bool open = !m_groupId.isEmpty() && ChatVM::instance().targetChatType() == 2 &&
                      ChatVM::instance().targetId() == m_groupId;
    if (!open) {
        page->addStretch(1);
        return;
    }

    m_complete = editNoticeBlueButton(s->complete(), QStringLiteral("editNoticeComplete"), m_navBar);
    m_navBar->setActions({m_complete});

    auto *column = new QVBoxLayout;
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto *card = new chat_info_rows::Card(this);
    card->setFixedHeight(kCardHeight);
    card->column()->setContentsMargins(12, 10, 12, 10);
    m_field = new QPlainTextEdit(card);
    m_field->setObjectName(QStringLiteral("editNoticeField"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setPlaceholderText(S::current()->chat_group_info_edit_notice());
    m_field->setStyleSheet(QStringLiteral("background:transparent;font-size:15px;"));
    card->column()->addWidget(m_field);
    column->addWidget(card);
    m_counter = editNoticeGrey(QString(), QStringLiteral("editNoticeCounter"), this);
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(editNoticeGrey(s->chat_group_info_edit_notice_template_title(),
                                          QStringLiteral("editNoticeTemplateTitle"), this));
    templateRow->addStretch(1);
    m_fillTemplate = editNoticeBlueButton(s->chat_group_info_edit_notice_template_auto(),
                                          QStringLiteral("editNoticeFill"), this);
    templateRow->addWidget(m_fillTemplate);
    column->addLayout(templateRow);
    m_template = editNoticeGrey(s->chat_group_info_edit_notice_template_content(),
                                QStringLiteral("editNoticeTemplate"), this);
    m_template->setWordWrap(true);
    column->addWidget(m_template);
    page->addLayout(column);
    page->addStretch(1);

    m_field->setPlainText(GroupVm::instance().getGroupInfoEntity(m_groupId).g_notice.value_or(QString()));
    connect(m_field, &QPlainTextEdit::textChanged, this, &EditGroupNotice::onTextChanged);
    connect(m_fillTemplate, &QPushButton::clicked, this, [this] {
        m_field->setPlainText(S::current()->chat_group_info_edit_notice_template_content());
        m_field->moveCursor(QTextCursor::End);
    });
    connect(m_complete, &QPushButton::clicked, this, &EditGroupNotice::onComplete);
    onTextChanged();
}

QString EditGroupNotice::text() const
{
    return m_field ? m_field->toPlainText() : QString();
}

void EditGroupNotice::onTextChanged()
{
    const QString typed = m_field->toPlainText();
    const QString cut = text_characters::cut(typed, kLimit);
    if (cut.size() != typed.size()) {
        const QSignalBlocker blocker(m_field);
        m_field->setPlainText(cut);
        m_field->moveCursor(QTextCursor::End);
    }
    m_counter->setText(
        QStringLiteral("%1/%2").arg(text_characters::count(m_field->toPlainText())).arg(kLimit));
}

void EditGroupNotice::onComplete()
{
    if (!m_field)
        return;
    if (!text().isEmpty()) {
        startDetached(editNotice(), "EditGroupNotice: save");
        return;
    }
    QPointer<EditGroupNotice> self(this);
    chat_info_rows::showConfirm(this, QString(), S::current()->chat_group_info_edit_notice_tip(), [self] {
        if (self)
            startDetached(self->editNotice(), "EditGroupNotice: clear");
    });
}

QCoro::Task<void> EditGroupNotice::editNotice()
{
    if (m_saving || !m_field)
        co_return;
    m_saving = true;
    QPointer<EditGroupNotice> self(this);
    const QString gid = m_groupId;
    const QString notice = text();
    auto request = ApiGroup::instance().modifyGroupNotice(gid, notice);
    const BaseResponse response = co_await std::move(request);
    if (self)
        m_saving = false;
    if (!response.isSuccess())
        co_return; // the page stays with its text
    if (!notice.isEmpty()) {
        const GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(gid);
        const QString id = record.hasId() ? record.gid() : gid;
        startDetached(
            MessageHelp::sendGroupMessage(id, record.g_name.value_or(QString()), notice, kNoticeMessageType),
            "EditGroupNotice: announce");
    }
    startDetached(GroupVm::instance().updateGroupInfo(gid), "EditGroupNotice: reload");
    if (!self)
        co_return;
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
