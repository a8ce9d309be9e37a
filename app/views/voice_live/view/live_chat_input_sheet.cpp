/*
 * Slides a chat input panel up over a host widget, where text, emoji or a picture can be entered
 * and sent. The sheet reaches the room through a ChatInputBinding, and calls on it are guarded by
 * live(). The draft and the emoji switch are written to the binding; follow() then brings the
 * panel and the toggle glyph in line with that state. Sending goes out through the binding and
 * ends in dismiss(), which closes and thereby deletes the sheet.
 */
#include "app/views/voice_live/view/live_chat_input_sheet.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/api/api_chat.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/styles/glyph_icon.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/chat/widget/chat_file_picker.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "l10n/s.h"

namespace voice_live {

namespace {

// Gives back the path of the picked file, or nullopt when the dialog yields none. It stands in
// whenever pickImage is not set.
QCoro::Task<std::optional<QString>> pickFromDialog()
{
    auto picking = chat_file_picker::pickDesktopChatFile(true);
    const std::optional<chat_file_picker::PickedFile> file = co_await std::move(picking);
    if (!file)
        co_return std::nullopt;
    co_return file->path;
}

QToolButton *iconButton(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A drawn picture in place of a symbol character (a desktop without a symbol font shows boxes).
void setSheetGlyph(QToolButton *b, int glyph)
{
    setGlyphIcon(b, glyph, 20, QColor(0x99, 0x99, 0x99));
}

} // namespace

// Takes the common chat binding and adds the picture callback to it. The callback holds the
// controller through a QPointer, so a call made after the controller is destroyed does nothing.
ChatInputBinding LiveChatInputSheet::bind(LiveController *controller)
{
    ChatInputBinding b = bindChatInput(controller, "LiveChatInputSheet.send");
    const QPointer<LiveController> c(controller);
    b.sendPicture = [c](const QString &url) {
        if (c)
            startDetached(c->sendChatImageMessage(url), "LiveChatInputSheet.sendPicture");
    };
    return b;
}

LiveChatInputSheet::LiveChatInputSheet(LiveController *controller, QWidget *host, bool pictureButton)
    : LiveChatInputSheet(bind(controller), host, pictureButton)
{
}

// Writes to the binding and leaves the widgets alone; follow(), registered through watch(), is
// what shows or hides the panel.
void LiveChatInputSheet::setEmojiShown(bool show)
{
    if (live())
        m_binding.setShowEmoji(show);
}

// Builds the widgets, restores the draft, connects the signals and shows itself at once, so the
// caller needs no show(). The host must not be null, since its rectangle is read here to cover it.
LiveChatInputSheet::LiveChatInputSheet(ChatInputBinding binding, QWidget *host, bool pictureButton,
                                       Controls controls)
    : QWidget(host), m_binding(std::move(binding))
{
    setObjectName(QStringLiteral("liveChatInputSheet"));
    setAttribute(Qt::WA_StyledBackground);
    // close() schedules the deletion of the sheet, so anything that keeps a pointer to it past
    // that needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    paintInTheme();
    setGeometry(host->rect());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all the spare height, which holds the panel at the bottom and leaves the
    // barrier above it.
    outer->addStretch(1);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("liveChatInputPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_panel);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(10, 8, 10, 8);
    auto *top = new QHBoxLayout;
    column->addLayout(top);
    auto *box = new QWidget(m_panel);
    box->setObjectName(QStringLiteral("liveChatInputBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 2, 6, 2);
    // The room's text field renders the markup as the comment boxes do: a mention shows as "@name" in its
    // colour and is edited whole, while the text kept and sent is the raw markup.
    m_field = new SpecialTextField(box);
    m_field->setObjectName(QStringLiteral("liveChatField"));
    m_field->setHint(S::current()->meeting_input_hint());
    m_field->setFontSize(12);
    m_field->setLines(1, 3);
    m_field->setStyleSheet(QStringLiteral("background:transparent;"));
    boxRow->addWidget(m_field, 1);
    m_toggle = iconButton(box);
    m_toggle->setObjectName(QStringLiteral("liveChatEmojiToggle"));
    m_picture = iconButton(box);
    m_picture->setObjectName(QStringLiteral("liveChatPictureButton"));
    setSheetGlyph(m_picture, FStyle::glyphPicture);
    // Hidden as well when the binding has no picture callback, because a picked file would then
    // have nowhere to go.
    m_picture->setVisible(pictureButton && m_binding.sendPicture);
    top->addWidget(box, 1);
    m_send = new QPushButton(S::current()->contact_info_operate_add_sure(), m_panel);
    m_send->setObjectName(QStringLiteral("liveChatSend"));
    // With inFieldRow the toggle and the picture button sit inside the field's box and the send
    // button beside it. Otherwise the picture button stays in the box, while the toggle and the
    // send button share a bar below.
    if (controls == Controls::inFieldRow) {
        boxRow->addWidget(m_toggle);
        boxRow->addWidget(m_picture);
        top->addWidget(m_send);
    } else {
        boxRow->addWidget(m_picture);
        auto *bar = new QWidget(m_panel);
        bar->setObjectName(QStringLiteral("liveChatControlBar"));
        bar->setFixedHeight(kBarHeight);
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(0, 0, 0, 0);
        // The toggle was created as a child of the box; adding it to this layout moves it over to
        // the bar.
        barRow->addWidget(m_toggle);
        barRow->addStretch(1);
        barRow->addWidget(m_send);
        column->addWidget(bar);
    }
    m_emoji = new RenderEmojiWidget(emotionData(), m_panel);
    m_emoji->setFixedHeight(kEmojiPanelHeight);
    column->addWidget(m_emoji);

    // The draft is restored before the changed signal is connected, so filling the field does not
    // write the draft back.
    if (live())
        m_field->setText(m_binding.draft());
    connect(m_field, &SpecialTextField::changed, this, [this](const QString &raw) {
        if (live())
            m_binding.setDraft(raw);
    });
    connect(m_field, &SpecialTextField::pressed, this, [this] { setEmojiShown(false); });
    connect(m_toggle, &QToolButton::clicked, this, [this] { setEmojiShown(!emojiShown()); });
    connect(m_emoji, &RenderEmojiWidget::emojiChosen, this,
            [this](const QString &emoji) { m_field->insertText(emoji); });
    connect(m_send, &QPushButton::clicked, this, &LiveChatInputSheet::send);
    connect(m_picture, &QToolButton::clicked, this,
            [this] { startDetached(sendPicture(), "LiveChatInputSheet.picture"); });
    if (live())
        m_binding.watch(this, [this] { follow(); });
    // Called once by hand so that the panel and the glyph match the current state before the sheet
    // is first shown.
    follow();
    show();
    raise();
    slideIn();
    // With the emoji panel open the field is left without focus, as the user is choosing and not
    // typing.
    if (live() && !emojiShown())
        m_field->setFocus();
}

// The selectors go by object name, so the names set in the constructor must match them. The
// barrier's alpha of 77 out of 255 is about 30 percent black.
void LiveChatInputSheet::paintInTheme()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const QString sheet = QStringLiteral("#liveChatInputSheet{background:rgba(0,0,0,77);}"
                                         "#liveChatInputPanel{background:%1;}"
                                         "#liveChatInputBox{background:%2;border-radius:16px;}")
                              .arg(theme.card.name(), theme.scaffoldBackground.name());
    // Setting the same sheet again would only send the change events that brought us here.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

void LiveChatInputSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintInTheme();
}

void LiveChatInputSheet::slideIn()
{
    const int duration = Navigator::transitionDurationMs();
    if (duration <= 0 || !isVisible())
        return;
    // Forces the layout now, since the panel's resting position is read on the next line. With a
    // sheet 800 high and a panel 100 high, the panel rests at y 700 and slides there from 800.
    layout()->activate();
    const QPoint rest = m_panel->pos();
    auto *slide = new QPropertyAnimation(m_panel, "pos", this);
    slide->setStartValue(QPoint(rest.x(), height()));
    slide->setEndValue(rest);
    slide->setDuration(duration);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // A new layout (the emoji panel opening mid-slide) places the panel where it belongs.
    connect(slide, &QAbstractAnimation::finished, this, [this] { layout()->invalidate(); });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void LiveChatInputSheet::follow()
{
    const bool emoji = emojiShown();
    m_emoji->setVisible(emoji);
    // The keyboard glyph brings the typing back; the emoji glyph opens the panel.
    setSheetGlyph(m_toggle, emoji ? FStyle::glyphKeyboard : FStyle::glyphSmile);
}

// The base handler is not called, so the press stays accepted and does not pass on to the host
// underneath.
void LiveChatInputSheet::mousePressEvent(QMouseEvent *event)
{
    // A press on the barrier above the panel closes the sheet.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

// The emoji switch is kept in the binding and not in the sheet, so it is turned off before
// closing; otherwise it would stay on after the sheet is gone.
void LiveChatInputSheet::dismiss()
{
    setEmojiShown(false);
    close();
}

void LiveChatInputSheet::send()
{
    const QString text = m_field->text();
    // Empty input shows a hint and keeps the sheet open.
    if (Utils::isEmpty(text)) {
        if (live())
            m_binding.toast(S::current()->dynamics_fill_comment_tip());
        return;
    }
    if (live()) {
        m_binding.sendText(text);
        // Clears the stored draft, or the text just sent would be filled in again by the next
        // sheet on this binding.
        m_binding.setDraft(QString());
    }
    m_field->setText(QString());
    dismiss();
}

// Picks, checks and uploads a picture, then sends its address. A cancelled pick, an unreadable
// image or a failed upload ends quietly with the sheet still open.
QCoro::Task<void> LiveChatInputSheet::sendPicture()
{
    // The sheet may be closed and deleted during either wait, so this pointer is tested after each
    // one before a member is touched.
    const QPointer<LiveChatInputSheet> self(this);
    auto picking = pickImage ? pickImage() : pickFromDialog();
    const std::optional<QString> path = co_await std::move(picking);
    // An empty format means Qt does not recognise the file as an image, so it is dropped before
    // the upload.
    if (!self || !path || QImageReader(*path).format().isEmpty())
        co_return;
    auto uploading = ApiChat::instance().uploadChatImage(*path);
    const BaseResponse reply = co_await std::move(uploading);
    if (!self || !reply.isSuccess())
        co_return;
    const QString url = reply.getData();
    if (live() && m_binding.sendPicture)
        m_binding.sendPicture(url);
    dismiss();
}

} // namespace voice_live
