/*
 * Builds the comment input row over a CommentEngine, which holds the text, the picture path and
 * the emoji panel's state. User actions write to the engine, and its changed signal runs sync,
 * which copies that state back into the widgets. The mention and picture pickers run as detached
 * coroutines that hold the composer weakly, since it can be closed while a picker is open.
 */
#include "app/dynamics/widgets/comment_composer.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/styles/f_style.h"
#include "app/styles/glyph_icon.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/utils/permission_apply_utils.h"
#include "app/views/chat/widget/chat_file_picker.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "app/views/contact/widget/people_picker.h"
#include "l10n/s.h"

namespace {

// The tool's picture is drawn from the icon font, in the grey of hints.
void setToolGlyph(QToolButton *b, int glyph)
{
    setGlyphIcon(b, glyph, 22, QColor(0x99, 0x99, 0x99));
}

QToolButton *toolButton(const QString &name, int glyph, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    setToolGlyph(b, glyph);
    return b;
}

} // namespace

// Takes the engine out of the page's view model, so both constructors build the same widget; a
// null view model passes on a null engine.
CommentComposer::CommentComposer(NoteDetailsImageVm *vm, QWidget *parent)
    : CommentComposer(vm ? vm->commentEngine() : nullptr, parent)
{
}

CommentComposer::CommentComposer(CommentEngine *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("CommentComposer"));
    setAutoFillBackground(true);
    // The field, its hint and the tool glyphs take the theme's colours, so they read on a dark sheet too.
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    QPalette p = palette();
    p.setColor(QPalette::Window, theme.card);
    p.setColor(QPalette::Base, theme.card);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, theme.onSurface);
    // The hint is the text colour at 45% opacity, so it stays fainter than typed text in whatever
    // theme is current.
    QColor hint = theme.onSurface;
    hint.setAlphaF(0.45f);
    p.setColor(QPalette::PlaceholderText, hint);
    setPalette(p);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(6);

    m_field = new SpecialTextField(this);
    m_field->setFontSize(16);
    m_field->setLines(1, 3);
    column->addWidget(m_field);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(8);
    m_mention = toolButton(QStringLiteral("composer-mention"), FStyle::glyphAt, this);
    m_emoji = toolButton(QStringLiteral("composer-emoji"), FStyle::glyphSmile, this);
    m_picture = toolButton(QStringLiteral("composer-picture"), FStyle::glyphPicture, this);
    tools->addWidget(m_mention);
    tools->addWidget(m_emoji);
    tools->addWidget(m_picture);
    tools->addStretch(1);
    m_send = new QPushButton(S::current()->contact_info_operate_add_sure(), this);
    m_send->setObjectName(QStringLiteral("composer-send"));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setFixedSize(64, 32);
    m_send->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0063FF; color: white; border: none; border-radius: 16px; }"));
    tools->addWidget(m_send);
    column->addLayout(tools);

    m_previewBox = new QWidget(this);
    // The box is 8 pixels larger than the picture each way to make room for the close button. The
    // picture starts at y = 8, and the button, 18 wide from x = kPreviewSide - 10, ends at
    // kPreviewSide + 8, exactly the box's right edge. A child is clipped to its parent, so a
    // smaller box would cut the button off.
    m_previewBox->setFixedSize(kPreviewSide + 8, kPreviewSide + 8);
    m_preview = new QLabel(m_previewBox);
    m_preview->setObjectName(QStringLiteral("composer-preview"));
    m_preview->setGeometry(0, 8, kPreviewSide, kPreviewSide);
    m_preview->setScaledContents(true);
    m_previewClose = new QToolButton(m_previewBox);
    m_previewClose->setObjectName(QStringLiteral("composer-preview-close"));
    m_previewClose->setText(QStringLiteral("×"));
    m_previewClose->setGeometry(kPreviewSide - 10, 0, 18, 18);
    m_previewClose->setStyleSheet(
        QStringLiteral("QToolButton { background: #99000000; color: white; border-radius: 9px; }"));
    column->addWidget(m_previewBox);

    m_emojiPanel = new RenderEmojiWidget(emotionData(), this);
    m_emojiPanel->setFixedHeight(int(std::lround(kEmojiPanelHeight)));
    column->addWidget(m_emojiPanel);

    connect(m_field, &SpecialTextField::textEdited, this, [this](const QString &raw) {
        if (m_vm)
            m_vm->setInputText(raw);
    });
    // Pressing into the field means typing is wanted, so an open emoji panel gives way. The check
    // leaves the engine alone when the panel is already closed.
    connect(m_field, &SpecialTextField::pressed, this, [this] {
        if (m_vm && m_vm->showEmoji())
            m_vm->setShowEmoji(false);
    });
    connect(m_emojiPanel, &RenderEmojiWidget::emojiChosen, this,
            [this](const QString &emoji) { m_field->insertText(emoji); });
    // Picture entries of the panel insert nothing into a comment.
    connect(m_emoji, &QToolButton::clicked, this, &CommentComposer::toggleEmoji);
    connect(m_mention, &QToolButton::clicked, this, &CommentComposer::pickMention);
    connect(m_picture, &QToolButton::clicked, this, &CommentComposer::pickPicture);
    // Only the engine's path is cleared here; the preview itself is hidden by sync, which reads an
    // empty path as no picture.
    connect(m_previewClose, &QToolButton::clicked, this, [this] {
        if (m_vm)
            m_vm->setPictureUrl(QString());
    });
    // Sending is a coroutine and a click handler cannot await it, so it runs detached. The field
    // is not cleared here: it follows the engine's input text through sync.
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (m_vm)
            startDetached(m_vm->sendComment(), "CommentComposer.send");
    });
    connect(vm, &CommentEngine::changed, this, &CommentComposer::sync);
    // The first fill from the engine's present state, which may already hold text or a picture. It
    // must come after all the widgets exist, because sync uses them without checks.
    sync();
}

void CommentComposer::sync()
{
    if (!m_vm)
        return;
    m_field->setHint(m_vm->inputHint().isEmpty() ? S::current()->dynamics_note_edit_comment_hit_2()
                                                 : m_vm->inputHint());
    // Text that came from the field is already equal to the engine's, so it is not set back into
    // the field during typing. Only a change made elsewhere is written.
    if (m_field->text() != m_vm->inputText())
        m_field->setText(m_vm->inputText());
    const bool emoji = m_vm->showEmoji();
    // The button shows what a press would bring: the keyboard while the panel is open, the smile
    // while it is closed.
    setToolGlyph(m_emoji, emoji ? FStyle::glyphKeyboard : FStyle::glyphSmile);
    m_emojiPanel->setVisible(emoji);
    const QString picture = m_vm->pictureUrl();
    m_previewBox->setVisible(!picture.isEmpty());
    if (!picture.isEmpty())
        m_preview->setPixmap(QPixmap(picture));
}

void CommentComposer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

bool CommentComposer::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The sheet's host places it by its size hint when the host is resized: the emoji panel or the preview
    // coming or going has it place the sheet again.
    if (event->type() == QEvent::LayoutRequest && parentWidget()) {
        // The old and new sizes are the same, so nothing is really resized; the event only makes
        // the host run its resize handling. sendEvent delivers it before returning, which is why
        // an event on the stack is enough.
        QResizeEvent again(parentWidget()->size(), parentWidget()->size());
        QCoreApplication::sendEvent(parentWidget(), &again);
    }
    return handled;
}

void CommentComposer::toggleEmoji()
{
    if (!m_vm)
        return;
    // Reads the state before the flip below: an open panel is about to close, so the keyboard
    // comes back, and a closed one is about to open, so the keyboard goes. Focus stays in the
    // field either way, so chosen emoji and typing go to the same place.
    if (m_vm->showEmoji())
        comment_util::showKeyboard();
    else
        comment_util::closeKeyboardButKeepFocus();
    m_field->setFocus(Qt::OtherFocusReason);
    m_vm->setShowEmoji(!m_vm->showEmoji());
}

void CommentComposer::insertMentions(const QList<SelectUserReturnEntity> &people)
{
    for (const SelectUserReturnEntity &person : people) {
        Json mention = Json::object();
        mention["name"] = person.nickname;
        mention["userId"] = person.userId;
        // Each person becomes an @ followed by a JSON object with name and user id, then a space
        // that separates it from what follows. Two people give two such tokens in list order; an
        // empty list inserts nothing.
        m_field->insertText(QStringLiteral("@") + json_util::dump(mention) + QLatin1Char(' '));
    }
}

void CommentComposer::setPickedPicture(const QString &path)
{
    if (m_vm)
        m_vm->setPictureUrl(path);
    m_field->setFocus(Qt::OtherFocusReason);
}

void CommentComposer::pickMention()
{
    // The pointer is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at its first
    // suspension.
    startDetached(
        [](QPointer<CommentComposer> self) -> QCoro::Task<void> {
            auto people = co_await people_picker::pickUsers(self, false);
            // Nothing is inserted when the composer has gone or the picker returned no list.
            if (self && people)
                self->insertMentions(*people);
        }(QPointer<CommentComposer>(this)),
        "CommentComposer.mention");
}

void CommentComposer::pickPicture()
{
    const QPointer<CommentComposer> self(this);
    startDetached(
        [](QPointer<CommentComposer> self) -> QCoro::Task<void> {
            // Stays false unless the permission call runs the callback. It lives in the
            // coroutine's frame, so the reference remains valid across the await.
            bool granted = false;
            co_await PermissionApplyUtils::storage(self, [&granted] { granted = true; });
            if (!self)
                co_return;
            if (!granted) {
                // A refusal ends the pick without opening the file dialog, and the cursor returns
                // to the field so writing can go on.
                self->m_field->setFocus(Qt::OtherFocusReason);
                co_return;
            }
            const auto picked = co_await chat_file_picker::pickDesktopChatFile(true);
            if (!self)
                co_return;
            // Both outcomes end with focus in the field: setPickedPicture sets it itself, and a
            // cancelled dialog leaves any earlier picture in place.
            if (picked)
                self->setPickedPicture(picked->path);
            else
                self->m_field->setFocus(Qt::OtherFocusReason);
        }(self),
        "CommentComposer.picture");
}
