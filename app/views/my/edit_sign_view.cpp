/*
 * Builds the signature editor on the shared editor frame and keeps the text to send within the
 * limit. The constructor fills the field from the route argument, and later changes run onChanged,
 * which cuts the text, stores it in m_pending and refreshes the counter. save() passes m_pending
 * to saveEditor, so an emptied field yields only the tip.
 */
#include "app/views/my/edit_sign_view.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_characters.h"
#include "app/utils/text_toast.h"
#include "app/views/my/editor_page_frame.h"
#include "l10n/s.h"

EditSignView::EditSignView(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditSignView"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const S &s = *S::current();
    const EditorPageFrame frame =
        buildEditorPageFrame(this, s.my_info_signature(), QStringLiteral("saveSignature"));
    QVBoxLayout *page = frame.page;
    m_navBar = frame.navBar;
    m_save = frame.save;

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    m_field = new QPlainTextEdit(content);
    m_field->setObjectName(QStringLiteral("signatureField"));
    m_field->setPlaceholderText(s.my_info_signature_tip());
    m_field->setFixedHeight(200);
    font_scale::tag(m_field, 16);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:none;border-radius:8px;"
                                          "padding:8px;color:%2;}")
                               .arg(theme.card.name(), theme.onSurface.name()));
    column->addWidget(m_field);
    m_counter = buildEditorCounter(QStringLiteral("signatureCounter"), content);
    column->addWidget(m_counter);
    column->addStretch(1);
    page->addWidget(content, 1);

    {
        const QSignalBlocker blocker(m_field);
        m_field->setPlainText(text_characters::cut(m_argument ? m_argument->toString() : QString(), kLimit));
    }
    // The fill comes before the connect below, so onChanged is called once by hand; without it
    // m_pending would stay empty and saving an untouched signature would show the tip.
    onChanged();
    connect(m_field, &QPlainTextEdit::textChanged, this, &EditSignView::onChanged);
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save(), "EditSignView.save"); });
}

void EditSignView::onChanged()
{
    const QString text = m_field->toPlainText();
    const QString cut = text_characters::cut(text, kLimit);
    // With 203 letters pasted into an empty field, 200 stay and the counter reads 200/200. Writing
    // the text back would emit textChanged and enter onChanged again, hence the blocker; it also
    // puts the cursor at the start, so the cursor is moved to the end.
    if (cut.size() != text.size()) {
        const QSignalBlocker blocker(m_field);
        m_field->setPlainText(cut);
        m_field->moveCursor(QTextCursor::End);
    }
    m_pending = cut;
    m_counter->setText(QStringLiteral("%1/%2").arg(text_characters::count(cut)).arg(kLimit));
}

// m_pending is copied into the call, so edits made while the request runs are not part of it.
QCoro::Task<void> EditSignView::save()
{
    return saveEditor(this, &m_saving, m_pending, S::current()->my_info_signature_tip1(), [](QString text) {
        return UserInfoVm::instance().updateUserSignature(std::move(text));
    });
}
