#include "app/views/voice_live/view/live_chat_input_sheet.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/api/api_chat.h"
#include "app/dynamics/utils/markup_span_builder.h"
#include "app/dynamics/widgets/custom_text_selection_controls.h"
#include "app/dynamics/widgets/text_selection_delegate.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/widget/chat_file_picker.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/voice_live/controller/live_controller.h"

namespace voice_live {

namespace {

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

// The field as copy and cut see it: the raw text and the cursor's selection, in document offsets.
class LiveChatFieldSelection : public TextSelectionDelegate {
public:
    explicit LiveChatFieldSelection(ComposerTextEdit *field) : m_field(field) {}

    TextEditingValue textEditingValue() const override
    {
        const QTextCursor cursor = m_field->textCursor();
        TextEditingValue value;
        value.text = m_field->text();
        value.selectionStart = cursor.anchor();
        value.selectionEnd = cursor.position();
        return value;
    }

    void userUpdateTextEditingValue(const TextEditingValue &value) override
    {
        // Only the part that differs is replaced through the cursor, so the field takes it as typing (undo,
        // change signals) and keeps the rest of its document as it was.
        const QString old = m_field->text();
        const qsizetype shorter = std::min(old.size(), value.text.size());
        qsizetype head = 0;
        while (head < shorter && old[head] == value.text[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head &&
               old[old.size() - 1 - tail] == value.text[value.text.size() - 1 - tail])
            ++tail;
        QTextCursor cursor = m_field->textCursor();
        cursor.setPosition(static_cast<int>(head));
        cursor.setPosition(static_cast<int>(old.size() - tail), QTextCursor::KeepAnchor);
        cursor.insertText(value.text.mid(head, value.text.size() - head - tail));
        cursor.setPosition(value.selectionStart);
        cursor.setPosition(value.selectionEnd, QTextCursor::KeepAnchor);
        m_field->setTextCursor(cursor);
    }

private:
    ComposerTextEdit *m_field;
};

} // namespace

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

void LiveChatInputSheet::setEmojiShown(bool show)
{
    if (live())
        m_binding.setShowEmoji(show);
}

LiveChatInputSheet::LiveChatInputSheet(ChatInputBinding binding, QWidget *host, bool pictureButton,
                                       Controls controls)
    : QWidget(host), m_binding(std::move(binding))
{
    setObjectName(QStringLiteral("liveChatInputSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    paintInTheme();
    setGeometry(host->rect());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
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
    m_field = new ComposerTextEdit(box);
    m_field->setObjectName(QStringLiteral("liveChatField"));
    m_field->setPlaceholderText(QStringLiteral("说点什么..."));
    QFont hint = m_field->font();
    hint.setPixelSize(12);
    m_field->setFont(hint);
    // One to three visible lines; longer texts scroll inside.
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setMinimumHeight(line + 12);
    m_field->setMaximumHeight(3 * line + 12);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setStyleSheet(QStringLiteral("background:transparent;"));
    boxRow->addWidget(m_field, 1);
    m_toggle = iconButton(box);
    m_toggle->setObjectName(QStringLiteral("liveChatEmojiToggle"));
    m_picture = iconButton(box);
    m_picture->setObjectName(QStringLiteral("liveChatPictureButton"));
    m_picture->setText(QStringLiteral("🖼"));
    m_picture->setVisible(pictureButton && m_binding.sendPicture);
    top->addWidget(box, 1);
    m_send = new QPushButton(QStringLiteral("发送"), m_panel);
    m_send->setObjectName(QStringLiteral("liveChatSend"));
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
        barRow->addWidget(m_toggle);
        barRow->addStretch(1);
        barRow->addWidget(m_send);
        column->addWidget(bar);
    }
    m_emoji = new RenderEmojiWidget(emotionData(), m_panel);
    m_emoji->setFixedHeight(kEmojiPanelHeight);
    column->addWidget(m_emoji);

    if (live())
        m_field->setComposerText(m_binding.draft());
    drawMarkup();
    connect(m_field, &ComposerTextEdit::composerTextChanged, this, [this] {
        if (live())
            m_binding.setDraft(m_field->text());
        drawMarkup();
    });
    m_field->installEventFilter(this);
    m_field->viewport()->installEventFilter(this);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setEmojiShown(!emojiShown()); });
    connect(m_emoji, &RenderEmojiWidget::emojiChosen, this,
            [this](const QString &emoji) { m_field->insertTextAtCursor(emoji); });
    connect(m_send, &QPushButton::clicked, this, &LiveChatInputSheet::send);
    connect(m_picture, &QToolButton::clicked, this,
            [this] { startDetached(sendPicture(), "LiveChatInputSheet.picture"); });
    if (live())
        m_binding.watch(this, [this] { follow(); });
    follow();
    show();
    raise();
    slideIn();
    if (live() && !emojiShown())
        m_field->setFocus();
}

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
    m_toggle->setText(emoji ? QStringLiteral("⌨") : QStringLiteral("☺"));
}

void LiveChatInputSheet::drawMarkup()
{
    // The raw text stays what is typed and sent; tokens that decode are drawn in their colour over it, as
    // extra selections, so colouring is no edit of the document.
    SpecialTextStyle style;
    style.size = 12;
    QList<QTextEdit::ExtraSelection> colours;
    for (const SpecialTextSpan &span : MySpecialTextSpanBuilder::build(m_field->text(), style)) {
        if (!span.isToken() || !span.decoded)
            continue;
        QTextEdit::ExtraSelection colour;
        colour.cursor = QTextCursor(m_field->document());
        colour.cursor.setPosition(span.rawStart);
        colour.cursor.setPosition(span.rawEnd(), QTextCursor::KeepAnchor);
        colour.format.setForeground(span.color);
        colours << colour;
    }
    m_field->setExtraSelections(colours);
}

void LiveChatInputSheet::copySelection(bool cut, QClipboard *clipboard)
{
    LiveChatFieldSelection selection(m_field);
    if (cut)
        CustomTextSelectionControls::handleCut(selection, clipboard);
    else
        CustomTextSelectionControls::handleCopy(selection, clipboard);
}

bool LiveChatInputSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field && watched != m_field->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        setEmojiShown(false);
        break;
    case QEvent::KeyPress: {
        // Copy and cut put the plain form of the selection on the clipboard, never the markup.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::Cut) {
            copySelection(key == QKeySequence::Cut);
            return true;
        }
        break;
    }
    case QEvent::ContextMenu: {
        // The field's own menu, with copy and cut going the same way as the keys.
        const auto *request = static_cast<QContextMenuEvent *>(event);
        QMenu *menu = m_field->createStandardContextMenu(m_field->viewport()->mapFrom(
            watched == m_field ? static_cast<QWidget *>(m_field) : m_field->viewport(), request->pos()));
        for (QAction *action : menu->actions()) {
            const bool cut = action->objectName() == QLatin1String("edit-cut");
            if (!cut && action->objectName() != QLatin1String("edit-copy"))
                continue;
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, cut] { copySelection(cut); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(request->globalPos());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LiveChatInputSheet::mousePressEvent(QMouseEvent *event)
{
    // A press on the barrier above the panel closes the sheet.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void LiveChatInputSheet::dismiss()
{
    setEmojiShown(false);
    close();
}

void LiveChatInputSheet::send()
{
    const QString text = m_field->text();
    if (Utils::isEmpty(text)) {
        if (live())
            m_binding.toast(QStringLiteral("请填写评论"));
        return;
    }
    if (live()) {
        m_binding.sendText(text);
        m_binding.setDraft(QString());
    }
    m_field->clearComposer();
    dismiss();
}

QCoro::Task<void> LiveChatInputSheet::sendPicture()
{
    const QPointer<LiveChatInputSheet> self(this);
    auto picking = pickImage ? pickImage() : pickFromDialog();
    const std::optional<QString> path = co_await std::move(picking);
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
