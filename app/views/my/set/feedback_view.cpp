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
    box->setStyleSheet(QStringLiteral("#feedbackBox { background: %1; border-radius: 8px; }")
                           .arg(ThemeManager::currentCardColor().name()));
    return box;
}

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

// Characters as a reader counts them (an emoji or an accented letter is one).
QByteArray feedbackImageType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    if (suffix == QLatin1String("bmp"))
        return "image/bmp";
    return "image/jpeg";
}

// The addresses an upload answered, in order: the data as sent (a list), or its deciphered form.
std::optional<QStringList> feedbackUploadedUrls(const BaseResponse &uploaded)
{
    Json list = uploaded.data;
    if (!list.is_array()) {
        const auto read = uploaded.read<Json>(ReadMode::tolerant, Decrypt::yes);
        if (!read || !read->is_array())
            return std::nullopt;
        list = *read;
    }
    QStringList urls;
    for (const Json &item : list)
        urls << (item.is_string() ? QString::fromStdString(item.get<std::string>())
                                  : QString::fromStdString(item.dump()));
    return urls;
}

} // namespace

FeedbackView::FeedbackView(QWidget *parent)
    : SettingsScrollPage(S::current()->feedback_title(), QMargins(15, 12, 15, 24), parent)
{
    setObjectName(QStringLiteral("FeedbackView"));
    const auto &s = *S::current();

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
    connect(m_description, &QPlainTextEdit::textChanged, this, &FeedbackView::onDescriptionChanged);

    column()->addWidget(feedbackRequiredTitle(s.reason_image_submit(), content()));
    m_pictureRow = new QWidget(content());
    m_pictureRow->setObjectName(QStringLiteral("feedbackPictures"));
    m_pictureLayout = new QHBoxLayout(m_pictureRow);
    m_pictureLayout->setContentsMargins(0, 0, 0, 0);
    m_pictureLayout->setSpacing(10);
    auto *add = new QToolButton(m_pictureRow);
    add->setObjectName(QStringLiteral("feedbackAddPicture"));
    add->setText(QStringLiteral("+"));
    add->setAccessibleName(s.reason_image_submit());
    add->setCursor(Qt::PointingHandCursor);
    add->setFixedSize(kTileSize, kTileSize);
    add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px dashed #C8C8C8; "
                                      "border-radius: 6px; color: #999999; font-size: 30px; }")
                           .arg(ThemeManager::currentCardColor().name()));
    m_addTile = add;
    connect(add, &QToolButton::clicked, this,
            [this] { startDetached(addPictures(), "FeedbackView: add pictures"); });
    column()->addWidget(m_pictureRow);

    column()->addWidget(feedbackRequiredTitle(s.reason_contact_information(), content()));
    QWidget *contactBox = feedbackBox(content());
    auto *contactLayout = new QHBoxLayout(contactBox);
    contactLayout->setContentsMargins(10, 0, 10, 0);
    m_contact = new QLineEdit(contactBox);
    m_contact->setObjectName(QStringLiteral("feedbackContact"));
    m_contact->setFrame(false);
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
    connect(m_submit, &QAbstractButton::clicked, this,
            [this] { startDetached(submit(), "FeedbackView: submit"); });
    column()->addWidget(m_submit);
    column()->addStretch(1);

    rebuildPictures();
}

void FeedbackView::onDescriptionChanged()
{
    QString text = m_description->toPlainText();
    int count = text_characters::count(text);
    if (count > kDescriptionMax) {
        // Input beyond the limit is refused: what was just put in before the cursor goes, the rest stays.
        QTextCursor cursor = m_description->textCursor();
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, count - kDescriptionMax);
        cursor.removeSelectedText();
        text = m_description->toPlainText();
        count = text_characters::count(text);
        if (count > kDescriptionMax) {
            // More came in than lies before the cursor: the first characters are kept.
            QSignalBlocker block(m_description);
            m_description->setPlainText(text_characters::cut(text, kDescriptionMax));
            m_description->moveCursor(QTextCursor::End);
            text = m_description->toPlainText();
            count = text_characters::count(text);
        }
    }
    m_counter->setText(QStringLiteral("%1/%2").arg(count).arg(kDescriptionMax));
}

QPixmap FeedbackView::thumbnail(const QString &path)
{
    if (auto it = m_thumbnails.constFind(path); it != m_thumbnails.constEnd())
        return *it;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const qreal dpr = devicePixelRatioF();
    const int side = qRound(kTileSize * dpr);
    if (size.isValid() && size.width() > 0 && size.height() > 0)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    QPixmap pixmap;
    if (!image.isNull()) {
        // The middle square of the picture.
        const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        pixmap = QPixmap::fromImage(image.copy(square));
        pixmap.setDevicePixelRatio(dpr);
    }
    m_thumbnails.insert(path, pixmap);
    return pixmap;
}

void FeedbackView::rebuildPictures()
{
    // The add tile stays; the picture tiles are made afresh.
    while (m_pictureLayout->count() > 0) {
        QLayoutItem *item = m_pictureLayout->takeAt(0);
        if (QWidget *w = item->widget(); w && w != m_addTile)
            w->deleteLater();
        delete item;
    }
    m_removeMarks.clear();
    for (int i = 0; i < m_pictures.size(); ++i) {
        auto *tile = new QLabel(m_pictureRow);
        tile->setObjectName(QStringLiteral("feedbackPicture-%1").arg(i));
        tile->setFixedSize(kTileSize, kTileSize);
        tile->setAlignment(Qt::AlignCenter);
        const QPixmap pixmap = thumbnail(m_pictures.at(i));
        if (pixmap.isNull())
            tile->setStyleSheet(QStringLiteral("background: #E5E5E5;"));
        else
            tile->setPixmap(pixmap);
        auto *mark = new QToolButton(tile);
        mark->setObjectName(QStringLiteral("feedbackRemovePicture-%1").arg(i));
        mark->setText(QStringLiteral("×"));
        mark->setAccessibleName(QStringLiteral("删除"));
        mark->setCursor(Qt::PointingHandCursor);
        mark->setFixedSize(20, 20);
        mark->move(kTileSize - 20, 0);
        mark->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 150); color: white; "
                                           "border: none; border-radius: 10px; font-size: 14px; }"));
        connect(mark, &QToolButton::clicked, this, [this, i] { removePicture(i); });
        m_removeMarks.append(mark);
        m_pictureLayout->addWidget(tile);
    }
    m_pictureLayout->addWidget(m_addTile);
    m_addTile->setVisible(m_pictures.size() < kPicturesMax);
    m_pictureLayout->addStretch(1);
}

QToolButton *FeedbackView::removeMark(int index) const
{
    return index >= 0 && index < m_removeMarks.size() ? m_removeMarks.at(index) : nullptr;
}

void FeedbackView::removePicture(int index)
{
    if (index < 0 || index >= m_pictures.size())
        return;
    m_pictures.removeAt(index);
    rebuildPictures();
}

QCoro::Task<void> FeedbackView::addPictures()
{
    if (m_pictures.size() >= kPicturesMax)
        co_return;
    QPointer<FeedbackView> self(this);
    auto asking = PermissionApplyUtils::storage(this, [self] {
        if (self)
            startDetached(self->pickPictures(), "FeedbackView: pick pictures");
    });
    co_await std::move(asking);
}

QCoro::Task<void> FeedbackView::pickPictures()
{
    QPointer<FeedbackView> self(this);
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<FileSelectionService> picker =
        registrar ? registrar->service<FileSelectionService>() : nullptr;
    if (!picker) {
        IMToast::showDetached(QStringLiteral("无法打开文件选择"));
        co_return;
    }
    FileSelectionService::OpenRequest request;
    request.title = QStringLiteral("选择图片");
    request.nameFilters = {QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)")};
    request.allowMultiple = true;
    QStringList picked;
    bool failed = false;
    try {
        auto choosing = picker->openFiles(request); // docs/coroutines.md
        picked = co_await std::move(choosing);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        IMToast::showDetached(QStringLiteral("无法打开文件选择"));
    // The dialog cannot cap the count: the first readable files are taken until the row is full.
    for (const QString &path : picked) {
        if (m_pictures.size() >= kPicturesMax)
            break;
        const QFileInfo file(path);
        if (file.isFile() && file.isReadable())
            m_pictures.append(file.absoluteFilePath());
    }
    rebuildPictures();
    emit picturesPicked();
}

QCoro::Task<void> FeedbackView::submit()
{
    if (m_submitting)
        co_return;
    const auto &s = *S::current();
    // The type is the title in the locale of the moment the attempt starts.
    const QString type = s.feedback_title();
    const QString description = m_description->toPlainText();
    const QString contact = m_contact->text();
    QString refusal;
    if (Utils::isEmpty(description))
        refusal = s.feedback_reporting_hit();
    else if (Utils::isEmpty(contact))
        refusal = s.reason_contact_information_hint();
    else if (m_pictures.isEmpty())
        refusal = s.reason_image_submit_hint();
    if (!refusal.isEmpty()) {
        IMToast::showDetached(refusal);
        emit submitFinished(false);
        co_return;
    }

    m_submitting = true;
    QPointer<FeedbackView> self(this);
    std::vector<HttpFormFile> files;
    for (const QString &path : m_pictures) {
        HttpFormFile file;
        file.path = path;
        file.fileName = QFileInfo(path).fileName();
        file.contentType = feedbackImageType(path);
        files.push_back(std::move(file));
    }
    // The record names what this upload took, even if the row changes while it runs.
    const qsizetype uploadedCount = qsizetype(files.size());
    auto uploading = ApiChat::instance().uploadChatFiles(std::move(files));
    const BaseResponse uploaded = co_await std::move(uploading);
    if (!self)
        co_return;
    // A failed upload has been toasted by the pipeline.
    const std::optional<QStringList> urls =
        uploaded.isSuccess() ? feedbackUploadedUrls(uploaded) : std::optional<QStringList>();
    if (uploaded.isSuccess() && (!urls || urls->size() != uploadedCount))
        // The service took the pictures but did not say where: the record would lose them.
        IMToast::showDetached(QStringLiteral("图片上传失败"));
    if (!urls || urls->size() != uploadedCount) {
        m_submitting = false;
        emit submitFinished(false);
        co_return;
    }

    auto sending = ApiMyInfo::instance().feedback(type, description, urls->join(QLatin1Char(',')), contact);
    const BaseResponse sent = co_await std::move(sending);
    if (!self)
        co_return;
    m_submitting = false;
    if (!sent.isSuccess()) {
        emit submitFinished(false);
        co_return;
    }
    IMToast::showDetached(S::current()->contact_group_operate_success());
    emit submitFinished(true);
    closePage();
}

void FeedbackView::closePage()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
