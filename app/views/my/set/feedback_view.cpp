/*
 * Collects a description, pictures and a contact and sends them as one feedback record. The
 * description is held to its limit on each change, while the pictures live in a PictureStrip to
 * which the picture methods pass straight on. submit() checks the input, uploads the pictures and
 * then sends the record with the addresses the upload returned, so the second request depends on
 * the first. After each wait it checks that the page still exists; if not, it stops without a
 * signal. A refused or failed attempt leaves the form filled in for another try.
 */
#include "app/views/my/set/feedback_view.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <vector>

#include "app/api/api_chat.h"
#include "app/api/api_my_info.h"
#include "app/components/emoji_highlighter.h"
#include "app/components/picture_strip.h"
#include "app/http/http_api_request.h"
#include "app/router/navigator.h"
#include "app/styles/font_scale.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/text_characters.h"
#include "app/utils/utils.h"
#include "app/views/auth/widgets/pill_button.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"

namespace {

const QColor kFeedbackRed(0xFF, 0x3B, 0x30);
const QColor kFeedbackGrey(0x99, 0x99, 0x99);

// `base` is the size without the user's font offset.
QLabel *feedbackLabel(const QString &text, double base, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    font_scale::tag(label, base);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// A red "*" before the title of a required part of the form.
QWidget *feedbackRequiredTitle(const QString &text, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    // The margins carry the distance between the parts of the form, 18 above a title and 10 below
    // it; the constructor adds no spacing of its own there.
    layout->setContentsMargins(0, 18, 0, 10);
    layout->setSpacing(2);
    layout->addWidget(feedbackLabel(QStringLiteral("*"), 16, kFeedbackRed, line));
    layout->addWidget(feedbackLabel(text, 16, ThemeManager::currentTextColor(), line));
    layout->addStretch(1);
    return line;
}

// A box in the card colour with rounded corners around an input.
QWidget *feedbackBox(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setObjectName(QStringLiteral("feedbackBox"));
    // The id selector keeps the background and the radius on the box itself; a bare rule would
    // also reach the labels and inputs inside it. name() gives #rrggbb, so an alpha in the card
    // colour is not passed on.
    box->setStyleSheet(QStringLiteral("#feedbackBox { background: %1; border-radius: 8px; }")
                           .arg(ThemeManager::currentCardColor().name()));
    return box;
}

// Changes the field in place and returns the same pointer. The transparent base lets the
// surrounding box show through the text edit.
QWidget *feedbackTransparent(QWidget *field)
{
    field->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, ThemeManager::currentTextColor());
    pal.setColor(QPalette::PlaceholderText, kFeedbackGrey);
    field->setPalette(pal);
    font_scale::tag(field, 14);
    return field;
}

} // namespace

FeedbackView::FeedbackView(QWidget *parent)
    : SettingsScrollPage(S::current()->feedback_title(), QMargins(15, 12, 15, 24), parent)
{
    setObjectName(QStringLiteral("FeedbackView"));
    const auto &s = *S::current();

    // The heading ends with the same feedback_title() that submit() sends as the record's type.
    column()->addWidget(feedbackLabel(s.feedback_title_sort() + QStringLiteral(": ") + s.feedback_title(), 16,
                                      ThemeManager::currentTextColor(), content()));

    column()->addWidget(feedbackRequiredTitle(s.feedback_reporting(), content()));
    QWidget *descriptionBox = feedbackBox(content());
    auto *descriptionLayout = new QVBoxLayout(descriptionBox);
    descriptionLayout->setContentsMargins(10, 8, 10, 8);
    descriptionLayout->setSpacing(4);
    m_description = new QPlainTextEdit(descriptionBox);
    m_description->setObjectName(QStringLiteral("feedbackDescription"));
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setPlaceholderText(s.feedback_describe_hint());
    // Tab moves on to the next input instead of putting a tab character into the text.
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(130);
    feedbackTransparent(m_description);
    new EmojiHighlighter(m_description->document());
    descriptionLayout->addWidget(m_description);
    m_counter = feedbackLabel(QStringLiteral("0/%1").arg(kDescriptionMax), 12, kFeedbackGrey, descriptionBox);
    m_counter->setObjectName(QStringLiteral("feedbackCounter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    descriptionLayout->addWidget(m_counter);
    column()->addWidget(descriptionBox);
    // Connected only after m_counter exists, because the slot writes to it. The empty document
    // sends no change at the start, which is why the counter is created with its "0/" text.
    connect(m_description, &QPlainTextEdit::textChanged, this, &FeedbackView::onDescriptionChanged);

    column()->addWidget(feedbackRequiredTitle(s.reason_image_submit(), content()));
    m_strip = new PictureStrip(kPicturesMax, QStringLiteral("feedback"), content());
    connect(m_strip, &PictureStrip::picturesPicked, this, &FeedbackView::picturesPicked);
    column()->addWidget(m_strip);

    column()->addWidget(feedbackRequiredTitle(s.reason_contact_information(), content()));
    QWidget *contactBox = feedbackBox(content());
    auto *contactLayout = new QHBoxLayout(contactBox);
    contactLayout->setContentsMargins(10, 0, 10, 0);
    m_contact = new QLineEdit(contactBox);
    m_contact->setObjectName(QStringLiteral("feedbackContact"));
    m_contact->setFrame(false);
    // The line edit enforces this limit itself, so the contact needs no handler like the
    // description's.
    m_contact->setMaxLength(kContactMax);
    m_contact->setPlaceholderText(s.reason_contact_information_describe());
    m_contact->setFixedHeight(44);
    feedbackTransparent(m_contact);
    // A line edit fills its own background whatever the palette says; the box below shows through instead.
    m_contact->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                                 .arg(ThemeManager::currentTextColor().name()));
    contactLayout->addWidget(m_contact);
    column()->addWidget(contactBox);

    column()->addSpacing(32);
    m_submit = new PillButton(s.submit(), content());
    m_submit->setObjectName(QStringLiteral("feedbackSubmit"));
    m_submit->setColor(PillButton::primary(true));
    // A press while an attempt is running is dropped inside submit() by m_submitting.
    connect(m_submit, &QAbstractButton::clicked, this,
            [this] { startDetached(submit(), "FeedbackView: submit"); });
    column()->addWidget(m_submit);
    column()->addStretch(1);
}

// Runs on each change, typed or pasted, and also for its own removal below: removeSelectedText()
// sends textChanged, so the slot is entered again with the shorter text before this run goes on.
// That ends because the nested run finds the text within the limit or cuts it with signals
// blocked. This is why text and count are read afresh after each edit.
void FeedbackView::onDescriptionChanged()
{
    QString text = m_description->toPlainText();
    int count = text_characters::count(text);
    if (count > kDescriptionMax) {
        // Input beyond the limit is refused: what was just put in before the cursor goes, the rest stays.
        QTextCursor cursor = m_description->textCursor();
        // Drops any selection so that the anchor sits at the cursor; the move below then selects
        // only what lies before it. Being 3 characters over the limit selects the 3 just before
        // the cursor and removes them.
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, count - kDescriptionMax);
        cursor.removeSelectedText();
        text = m_description->toPlainText();
        count = text_characters::count(text);
        if (count > kDescriptionMax) {
            // More came in than lies before the cursor: the first characters are kept.
            QSignalBlocker block(m_description);
            // With signals blocked this does not enter the slot again, so the counter relies on
            // the values read below. setPlainText() puts the cursor at the start and clears the
            // undo history; the next line moves the cursor to the end.
            m_description->setPlainText(text_characters::cut(text, kDescriptionMax));
            m_description->moveCursor(QTextCursor::End);
            text = m_description->toPlainText();
            count = text_characters::count(text);
        }
    }
    m_counter->setText(QStringLiteral("%1/%2").arg(count).arg(kDescriptionMax));
}

QToolButton *FeedbackView::addTile() const
{
    return m_strip->addTile();
}

const QStringList &FeedbackView::pictures() const
{
    return m_strip->pictures();
}

QToolButton *FeedbackView::removeMark(int index) const
{
    return m_strip->removeMark(index);
}

void FeedbackView::removePicture(int index)
{
    m_strip->removePicture(index);
}

// Not a coroutine itself: it hands on the strip's task, so the caller awaits the strip's work
// directly.
QCoro::Task<void> FeedbackView::addPictures()
{
    return m_strip->addPictures();
}

QCoro::Task<void> FeedbackView::submit()
{
    // A dropped press sends no submitFinished; the signal belongs to the attempt already running.
    if (m_submitting)
        co_return;
    const auto &s = *S::current();
    // The type is the title in the locale of the moment the attempt starts.
    const QString type = s.feedback_title();
    // Both texts are copied before the first wait, so typing during the upload does not change
    // what is sent.
    const QString description = m_description->toPlainText();
    const QString contact = m_contact->text();
    // The first missing part decides the message, in the order description, contact, pictures.
    // With everything empty only the description's hint appears.
    QString refusal;
    if (Utils::isEmpty(description))
        refusal = s.feedback_reporting_hit();
    else if (Utils::isEmpty(contact))
        refusal = s.reason_contact_information_hint();
    else if (m_strip->pictures().isEmpty())
        refusal = s.reason_image_submit_hint();
    if (!refusal.isEmpty()) {
        IMToast::showDetached(refusal);
        emit submitFinished(false);
        co_return;
    }

    // Set only after the checks, so a refusal never leaves the form locked. From here on, each way
    // out that still has a page must reset it.
    m_submitting = true;
    QPointer<FeedbackView> self(this);
    std::vector<HttpFormFile> files = m_strip->uploadParts();
    // The record names what this upload took, even if the row changes while it runs.
    const qsizetype uploadedCount = qsizetype(files.size());
    // The list is moved into the call, so its size had to be taken beforehand.
    auto uploading = ApiChat::instance().uploadChatFiles(std::move(files));
    const BaseResponse uploaded = co_await std::move(uploading);
    // Closing the page during the upload abandons the attempt: the pictures were sent, but no
    // record follows.
    if (!self)
        co_return;
    // A failed upload has been toasted by the pipeline.
    const std::optional<QStringList> urls =
        uploaded.isSuccess() ? PictureStrip::uploadedUrls(uploaded) : std::optional<QStringList>();
    // Three pictures with two addresses, or a success without a readable list, both end here. The
    // upload itself succeeded, so this toast is the user's only notice of the problem.
    if (uploaded.isSuccess() && (!urls || urls->size() != uploadedCount))
        // The service took the pictures but did not say where: the record would lose them.
        IMToast::showDetached(S::current()->reason_image_upload_fail());
    // A failed upload and an incomplete list of addresses end the same way. Testing urls first
    // keeps the size from being read on an empty optional; past this block urls holds one address
    // for each picture.
    if (!urls || urls->size() != uploadedCount) {
        m_submitting = false;
        emit submitFinished(false);
        co_return;
    }

    // The addresses travel as one string, separated by commas without spaces.
    auto sending = ApiMyInfo::instance().feedback(type, description, urls->join(QLatin1Char(',')), contact);
    const BaseResponse sent = co_await std::move(sending);
    // By now the request has been answered, so a closed page only misses the toast and the signal.
    if (!self)
        co_return;
    m_submitting = false;
    if (!sent.isSuccess()) {
        emit submitFinished(false);
        co_return;
    }
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // Listeners hear of the success while the page is still in place. They must not delete it
    // directly, because closePage() still uses it.
    emit submitFinished(true);
    closePage();
}

void FeedbackView::closePage()
{
    // Outside a navigator there is nothing to remove and the page stays. The route is given by
    // this page, not taken from the top of the stack.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
