/*
 * Holds the state of a post editor and carries it to the server. init fills the fields from picked
 * files or from an edited post, and the setters change them and emit changed. publish runs
 * validationError, prepareAndUpload and publication in that order and stops at the first that
 * fails; prepareAndUpload turns local media into URLs, which publication sends with the other
 * fields. saveDraft hands the same fields to DraftNotesMapper instead, without validating them.
 * The coroutines can outlive the object, so they hold a QPointer and test it before using the
 * object after a wait.
 */
#include "app/dynamics/vm/public_vm.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <QCoroNetworkReply>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <vector>

#include "app/components/loading_overlay.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/draft_notes.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/dynamics/mapper/draft_notes_mapper.h"
#include "app/dynamics/utils/extract_topic_and_at_ids.h"
#include "app/event/dynamics_edit_event.h"
#include "app/event/event_bus.h"
#include "app/event/post_published_event.h"
#include "app/http/td_dio_instance.h"
#include "app/main.h"
#include "app/router/navigator.h"
#include "app/utils/app_clock.h"
#include "app/utils/bounded_download.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/image_upload_optimizer.h"
#include "app/utils/oss_client.h"
#include "app/utils/other_utils.h"
#include "app/utils/video_compress_helper.h"
#include "app/utils/video_utils.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/shop/entity/select_goods_entity.h"
#include "l10n/s.h"

namespace {

QString publishFailedText()
{
    return S::current()->dynamics_publish_failed();
}

// A toast of the editor. Without an overlay host (no app root) there is nowhere to show it.
void toastError(const QString &text)
{
    if (IMToast::overlayHost())
        startDetached(IMToast::showError(text), "PublicVm.toast");
}

// A list record's loosely typed value as the editor shows it: a text as it is, a number as its decimal
// text, anything else empty.
QString looseText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    // Whole numbers have returned above, so this is a fraction: 1.5 becomes "1.5".
    if (value.is_number())
        return QString::fromStdString(value.dump());
    return QString();
}

// The shortest decimal text that reads back as `value`, a whole number keeping ".0".
QString shortestDecimal(double value)
{
    char buffer[64];
    // The fixed form never uses an exponent. 39.9 comes out as "39.9", while 120 comes out as
    // "120" and gets its ".0" below.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length must come from the end pointer.
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// A coordinate as the list record sends it; anything but a number reads 0.
double coordinate(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// The tallest media item; the later one among equal heights.
std::optional<ImgSize> tallest(const QList<ImgSize> &sizes)
{
    std::optional<ImgSize> best;
    for (const ImgSize &size : sizes) {
        // A missing height counts as 0. Heights of 800, 1200 and 1200 pick the third item, and an
        // empty list gives none.
        if (!best || size.height.value_or(0) >= best->height.value_or(0))
            best = size;
    }
    return best;
}

QByteArray contentTypeOf(const QString &path)
{
    // MatchExtension judges by the name alone, without opening the file; an unknown suffix yields
    // the default type and so the fallback.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name().toUtf8()
                                               : QByteArray("application/octet-stream");
}

// The object name's last part: what follows the last "/" of the local path, the whole path without one.
QString lastPathPart(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Upload progress over every put of one publish, by bytes.
struct UploadProgress {
    // The highest byte count reported so far for each put, by its place in the upload queue.
    std::vector<qint64> sent;
    // The summed sizes of the queued files, complete before the first put starts.
    qint64 total = 0;
    // The last percent handed out; -1 lets 0 count as a first rise.
    int shown = -1;

    // Gives the new overall percent only when it has grown. With files of 300 and 100 bytes, 200
    // sent of the first gives 50, then 100 of the second gives 75; a late report of 150 for the
    // first changes nothing and gives none.
    std::optional<int> rise(std::size_t index, qint64 bytes)
    {
        // A total of 0, as with empty files, would divide by zero below.
        if (index >= sent.size() || total <= 0)
            return std::nullopt;
        // Reports may repeat or fall back; keeping the maximum stops the sum from shrinking.
        sent[index] = std::max(sent[index], bytes);
        qint64 all = 0;
        for (qint64 s : sent)
            all += s;
        const int percent = int(std::clamp<qint64>(all * 100 / total, 0, 100));
        if (percent <= shown)
            return std::nullopt;
        shown = percent;
        return percent;
    }
};

// The failure of a step of the media preparation; what the user is told.
struct PreparationFailure {
    // Not derived from std::exception, so prepareAndUpload catches it apart and shows this text in
    // place of the general failure message.
    QString toast;
};

// One put, its URL or the reason it failed (the client's errors never carry a secret).
QCoro::Task<QString> putOne(QString objectName, QString path, std::shared_ptr<UploadProgress> progress,
                            std::size_t index, std::function<void(int)> onPercent)
{
    const QByteArray type = contentTypeOf(path);
    // The counters are shared by all puts of the batch, and the callback's own shared_ptr keeps
    // them alive as long as it may still be called.
    auto putting =
        OssClient::putObject(objectName, path, type, [progress, index, onPercent](qint64 sent, qint64) {
            if (const auto percent = progress->rise(index, sent); percent && onPercent)
                onPercent(*percent);
        });
    QString url = co_await std::move(putting);
    co_return url;
}

} // namespace

PublicVm::PublicVm(QObject *parent) : QObject(parent) {}

PublicVm::~PublicVm()
{
    // The overlay is reached through static calls and does not go away with this object, so one
    // still shown has to be taken down here.
    dismissIndicator();
}

// The codes are those of m_showType; 2 and 3 are the two that come with a list of chosen people. A
// value outside 1 to 5 gives an empty text.
QString PublicVm::showTypeText(int showType)
{
    switch (showType) {
    case 1:
        return S::current()->dynamics_privacy_open();
    case 2:
        return S::current()->dynamics_privacy_no_see();
    case 3:
        return S::current()->dynamics_privacy_see_no();
    case 4:
        return S::current()->dynamics_privacy_only();
    case 5:
        return S::current()->dynamics_friend_only();
    default:
        return QString();
    }
}

bool PublicVm::isVideoFile(const QString &path)
{
    // Lowered first, so that clip.MP4 and clip.mp4 are judged alike.
    return !path.isEmpty() && VideoCompressHelper::hasVideoExtension(path.toLower());
}

void PublicVm::setTitle(const QString &title)
{
    m_title = title;
    emit changed();
}

void PublicVm::setContent(const QString &content)
{
    m_content = content;
    emit changed();
}

void PublicVm::setSelectedLocationName(const QString &name, double longitude, double latitude)
{
    m_locationName = name;
    // Longitude comes first in the parameters here, but publicationLocation writes latitude first;
    // keep the two orders apart when changing either.
    m_longitude = longitude;
    m_latitude = latitude;
    emit changed();
}

void PublicVm::setSelectedGroupChat(const GroupInfoEntity &group)
{
    m_groupId = group.g_id.value_or(QString());
    m_groupName = group.g_name.value_or(QString());
    emit changed();
}

void PublicVm::setSelectedGoods(const SelectGoodsEntity &goods)
{
    // A missing id becomes an empty text rather than "0", which would read as a real id.
    m_productId = goods.productId ? QString::number(*goods.productId) : QString();
    m_productName = goods.name.value_or(QString());
    m_productImg = goods.image.value_or(QString());
    emit changed();
}

void PublicVm::setSelectedCircleSort(const TopicEntity &circle)
{
    m_circleId = circle.id ? QString::number(*circle.id) : QString();
    m_circleName = circle.name.value_or(QString());
    emit changed();
}

void PublicVm::setShowType(int showType, const QString &names, const QString &ids)
{
    m_showType = showType;
    // For the other types the names and ids are dropped, so going from 2 to 1 and back to 2 does
    // not bring back an earlier choice unless the caller passes it again.
    const bool withPeople = showType == 2 || showType == 3;
    m_chosenNames = withPeople ? names : QString();
    m_chosenIds = withPeople ? ids : QString();
    emit changed();
}

void PublicVm::setCategory(const QString &id, const QString &name)
{
    m_categoryId = id;
    m_categoryName = name;
    emit changed();
}

void PublicVm::setType(int type)
{
    m_type = type;
    emit changed();
}

void PublicVm::setImages(const QStringList &images, const QList<ImgSize> &sizes)
{
    // Only the lists change: m_type stays as it is, so a caller that switches between text,
    // pictures and video has to call setType too.
    m_imageList = images;
    m_mediaSizes = sizes;
    emit changed();
}

void PublicVm::setVideo(const QString &video, const QString &cover)
{
    m_video = video;
    m_cover = cover;
    emit changed();
}

// Resets the editor, then fills it from one of two sources: local files for a new post, or
// editedPost, in which case files and sizes are ignored. Categories are loaded last, and for notes
// only, because their list is matched against the m_categoryId set before.
QCoro::Task<void> PublicVm::init(QStringList files, QList<ImgSize> sizes, int editorType,
                                 std::optional<DynamicsDetailEntity> editedPost)
{
    QPointer<PublicVm> self(this);
    // Everything from an earlier run goes first. The category lists in particular are only
    // appended to later, so without clearing a second init would list each category twice.
    m_title.clear();
    m_content.clear();
    m_durationLabel.clear();
    m_type = kTextOnly;
    m_imageList.clear();
    m_mediaSizes.clear();
    m_video.clear();
    m_cover.clear();
    m_locationName.clear();
    m_categoryId.clear();
    m_categoryName.clear();
    m_circleId.clear();
    m_circleName.clear();
    m_chosenNames.clear();
    m_chosenIds.clear();
    m_groupId.clear();
    m_groupName.clear();
    m_productId.clear();
    m_productName.clear();
    m_productImg.clear();
    m_categoryNames.clear();
    m_categoryIds.clear();
    m_latitude = 0;
    m_longitude = 0;
    m_showType = 1;
    m_editorType = editorType;
    // Kept for publication, which takes the post's id from it and thereby sends an edit instead of
    // a new post.
    m_editedPost = editedPost;

    if (!editedPost) {
        if (!files.isEmpty()) {
            bool prepared = true;
            bool probe = false;
            // A video counts only as the single file; two or more files are taken as pictures
            // whatever they are.
            if (files.size() == 1 && isVideoFile(files.first())) {
                const QString path = files.first();
                auto extracting = VideoUtils::extractVideoFirstFrame(path);
                const std::optional<QString> frame = co_await std::move(extracting);
                if (!self)
                    co_return;
                if (frame) {
                    m_type = kVideo;
                    m_video = path;
                    m_cover = *frame;
                    probe = true;
                } else {
                    // Without a cover the video cannot go out: the post stays text only and says why.
                    toastError(VideoProbeError::userText());
                    prepared = false;
                }
            } else {
                m_type = kImages;
            }
            if (prepared) {
                // For a video this list holds its path as well, though upload, validation and
                // draft read m_video for that type.
                m_imageList = files;
                m_mediaSizes = sizes;
            }
            // Started only now: a probe that answers at once must not be overwritten by the caller's sizes.
            if (probe)
                startDetached(getVideoDuration(m_video), "PublicVm.getVideoDuration");
            emit changed();
        }
    } else {
        // editedPost is a by-value parameter and lives in the coroutine frame, so this reference
        // stays good across the waits below.
        const DynamicsDetailEntity &post = *editedPost;
        m_title = post.title.value_or(QString());
        m_content = post.content.value_or(QString());
        m_type = int(post.type.value_or(kImages));
        m_showType = int(post.showType.value_or(1));
        const QString sortId = post.categoryId ? QString::number(*post.categoryId) : QString();
        const QString sortName = looseText(post.categoryStr);
        // The list record has one category field for both kinds of post. A circle post takes it as
        // its circle for now, and the detail reply below replaces it.
        if (editorType == kNote) {
            m_categoryId = sortId;
            m_categoryName = sortName;
        } else {
            m_circleId = sortId;
            m_circleName = sortName;
        }
        const QStringList place = post.location.value_or(QString()).split(QLatin1Char(','));
        // "31.2,121.5" sets latitude 31.2 and longitude 121.5, the order publicationLocation
        // writes. An empty text splits into one part and leaves both at 0.
        if (place.size() == 2) {
            m_latitude = coordinate(place[0]);
            m_longitude = coordinate(place[1]);
        }
        m_locationName = post.locationStr.value_or(QString());
        // For types other than 2 and 3 the ids read here do no harm, because publication sends
        // them for those two alone.
        m_chosenIds = looseText(m_showType == 2 ? post.excludeUserIds : post.showUserIds);
        m_groupId = post.groupId.value_or(QString());
        m_groupName = post.groupName.value_or(QString());
        m_productId = post.productId.value_or(QString());
        m_productName = post.productName.value_or(QString());
        m_productImg = post.productImg.value_or(QString());
        // Shown at once from the list record, so that the editor is filled while the detail
        // request still runs.
        emit changed();

        auto fetching = ApiDynamics::instance().getDynamicsDetail(post.id.value_or(0));
        const BaseResponse detail = co_await std::move(fetching);
        if (!self)
            co_return;
        // A failed or unreadable detail leaves the values of the list record in place, with the
        // names of the chosen people empty.
        if (detail.isSuccess()) {
            if (const auto full = detail.read<DynamicsDetailEntity>(ReadMode::strict, Decrypt::no)) {
                if (editorType == kCirclePost) {
                    m_circleId = full->circleId.value_or(QString());
                    m_circleName = full->circleName.value_or(QString());
                }
                // The people's names come only from the detail reply; the list record gave their
                // ids.
                m_chosenNames = (m_showType == 2 ? full->excludeNames : full->showNames).value_or(QString());
                emit changed();
            }
        }

        const QStringList urls = post.fileUrls.value_or(QStringList());
        if (m_type == kImages) {
            // The pictures appear before they are measured, since each measurement is a download
            // of its own and they run one after another.
            m_imageList = urls;
            emit changed();
            for (const QString &url : urls) {
                auto measuring = getImageSize(url);
                const ImgSize size = co_await std::move(measuring);
                if (!self)
                    co_return;
                // A picture that could not be measured is appended as 0 by 0, so the sizes after
                // it keep their position.
                m_mediaSizes.append(size);
                emit changed();
            }
        } else {
            // The cover is at position 0 and the video at 1. value gives an empty text for a
            // missing position, so a text-only post, which comes through here too, ends with both
            // empty.
            m_video = urls.value(1);
            m_cover = urls.value(0);
            emit changed();
            auto probing = getVideoDuration(m_video);
            co_await std::move(probing);
            if (!self)
                co_return;
        }
        emit changed();
    }

    if (m_editorType == kNote) {
        auto loading = _loadCategories();
        co_await std::move(loading);
    }
}

// Downloads the picture and decodes it to learn its size. A refused download, a status other than
// 200 or undecodable data gives 0 by 0, so init can go on with the next picture.
QCoro::Task<ImgSize> PublicVm::getImageSize(QString url)
{
    const ImgSize none{0, 0};
    QNetworkRequest request{QUrl(url)};
    // deleteLater, because Qt forbids deleting a reply directly from a slot of its own signals,
    // and a resumed coroutine may be running inside one.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(TDDioInstance::instance().get(request),
                                                                    [](QNetworkReply *r) {
                                                                        if (r)
                                                                            r->deleteLater();
                                                                    });
    // The picture comes under the one download rule; any refusal measures nothing.
    auto collecting = bounded_download::collect(reply.get(), imageSizeLimits);
    bounded_download::Outcome outcome = co_await std::move(collecting);
    if (outcome.refusal || outcome.status != 200)
        co_return none;
    QByteArray bytes = std::move(outcome.bytes);
    // QBuffer works on bytes itself without copying, so bytes must stay alive and unchanged while
    // the reader runs.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only the first frame of an animation is read. QImageReader does not apply a stored
    // orientation by default, so width and height are those of the pixels as saved.
    const QImage first = reader.read();
    if (first.isNull())
        co_return none;
    co_return ImgSize{first.width(), first.height()};
}

QCoro::Task<void> PublicVm::getVideoDuration(QString path)
{
    // The probe opens local files only: an edited post's video is a URL.
    if (path.isEmpty() || OtherUtils::isNetworkImage(path))
        co_return;
    QPointer<PublicVm> self(this);
    try {
        auto probing = VideoCompressHelper::probe(path);
        const VideoProbe probe = co_await std::move(probing);
        if (!self)
            co_return;
        m_durationLabel = probe.duration;
        // Replaces whatever sizes were there with the one measured size, which publication then
        // finds as the tallest.
        m_mediaSizes = {ImgSize{probe.width, probe.height}};
        emit changed();
    } catch (const VideoProbeError &error) {
        // Only logged: the duration label stays empty and the sizes given by the caller remain.
        qDebug().noquote() << QStringLiteral("视频信息读取失败: ") + error.cause();
    }
}

QCoro::Task<void> PublicVm::_loadCategories()
{
    QPointer<PublicVm> self(this);
    try {
        auto loading = ApiDynamics::instance().getCategoryList();
        const BaseResponse response = co_await std::move(loading);
        if (!self || !response.isSuccess() || !response.data.is_array())
            co_return;
        for (const Json &entry : response.data) {
            const QString name = json_util::text(entry, "name");
            const std::int64_t id = json_util::integer(entry, "id");
            // Names and ids are parallel lists, one entry each per category, and must grow
            // together.
            m_categoryNames.append(name);
            m_categoryIds.append(id);
            // The name from the list wins over the one the edited note came with: with
            // m_categoryId "7", the entry of id 7 sets m_categoryName. A new note has an empty id
            // and skips this.
            if (!m_categoryId.isEmpty() && QString::number(id) == m_categoryId) {
                m_categoryName = name;
                emit changed();
            }
        }
        emit changed();
    } catch (const std::exception &error) {
        // A failure ends here, so init still completes and the editor stays usable without the
        // list.
        qDebug().noquote() << QStringLiteral("分类加载失败: ") + QString::fromUtf8(error.what());
    }
}

// A circle post may go out with media alone; a note needs its text in any case. Having the type
// set is not enough, the media itself must be there.
bool PublicVm::canPublishWithoutText() const
{
    return m_editorType == kCirclePost &&
           ((m_type == kImages && !m_imageList.isEmpty()) || (m_type == kVideo && !m_video.isEmpty()));
}

QString PublicVm::publicationLocation() const
{
    // The name decides whether there is a location at all, so coordinates left at 0 without a name
    // are not sent as a place.
    if (m_locationName.isEmpty())
        return QString();
    // Latitude 31.2 and longitude 121 give "31.2,121.0", the form init splits again when the post
    // is edited.
    return shortestDecimal(m_latitude) + QLatin1Char(',') + shortestDecimal(m_longitude);
}

// Gives the message for the first rule that is broken, or an empty text when the post may go out.
// The order of the checks therefore decides what the user hears first when several things are
// missing.
QString PublicVm::validationError() const
{
    const bool note = m_editorType == kNote;
    // A title of spaces is a title.
    if (note && m_title.isEmpty())
        return S::current()->dynamics_public_enter_content();
    // Here, unlike in the title, blanks alone count as nothing.
    if (m_content.trimmed().isEmpty() && !canPublishWithoutText())
        return S::current()->dynamics_public_enter_content();
    // A name that is literally the text "null" counts as no category chosen.
    if (note && (m_categoryName.isEmpty() || m_categoryName == QLatin1String("null")))
        return S::current()->dynamics_public_enter_sort();
    if (m_type == kImages && m_imageList.isEmpty())
        return S::current()->dynamics_public_enter_image();
    if (m_type == kVideo && m_video.isEmpty())
        return S::current()->dynamics_public_enter_video();
    // A video goes out together with its cover, so one without the other is held back here, before
    // any compression or upload begins.
    if (m_type == kVideo && m_cover.isEmpty())
        return S::current()->dynamics_public_enter_cover();
    return QString();
}

void PublicVm::setIndicator(const QString &status, std::optional<int> percent)
{
    // The flag pairs one show with one hide, however many status and progress changes come between
    // them.
    if (!m_indicatorShown) {
        LoadingOverlay::show();
        m_indicatorShown = true;
    }
    LoadingOverlay::setStatus(status);
    LoadingOverlay::setProgress(percent);
    emit indicatorChanged(LoadingOverlay::statusLine());
}

void PublicVm::dismissIndicator()
{
    // Makes the call harmless when nothing is shown, so publish, the failure paths and the
    // destructor may each call it without knowing about the others.
    if (!m_indicatorShown)
        return;
    m_indicatorShown = false;
    LoadingOverlay::setStatus(QString());
    LoadingOverlay::setProgress(std::nullopt);
    LoadingOverlay::hide();
    emit indicatorChanged(QString());
}

// Runs one publish from check to closed editor. Failures during preparation have already been
// shown by prepareAndUpload, so this only stops when no URLs come back.
QCoro::Task<void> PublicVm::publish(QWidget *context)
{
    // A second press during a running publish is ignored; otherwise the same post could be sent
    // twice.
    if (m_publishing)
        co_return;
    const QString invalid = validationError();
    if (!invalid.isEmpty()) {
        toastError(invalid);
        co_return;
    }
    QPointer<PublicVm> self(this);
    // The widget may be closed during the upload, and the QPointer then turns null instead of
    // dangling.
    QPointer<QWidget> editor(context);
    // Set until this publish ends, however it ends (a failure keeps the editor open for another press).
    struct Publishing {
        QPointer<PublicVm> vm;
        ~Publishing()
        {
            if (vm)
                vm->m_publishing = false;
        }
    };
    m_publishing = true;
    // Its destructor runs on every way out of the coroutine, an exception included, and skips the
    // reset when the object is already gone.
    const Publishing publishing{self};
    auto preparing = prepareAndUpload();
    const std::optional<QStringList> urls = co_await std::move(preparing);
    if (!self)
        co_return;
    // Taken down before sending: the overlay covers preparation and upload only. After a failure
    // it is already hidden and this does nothing.
    dismissIndicator();
    if (!urls)
        co_return;
    auto sending = publication(editor, *urls);
    co_await std::move(sending);
}

// Gives the URLs to publish with, an empty list for a text-only post, or none when a step failed
// or the object went away. Failures are told to the user here, so the caller must not report them
// again.
QCoro::Task<std::optional<QStringList>> PublicVm::prepareAndUpload()
{
    QPointer<PublicVm> self(this);
    // kept holds media that is already online and needs no work; queue holds the local files to
    // upload.
    QStringList kept;
    QStringList queue;
    try {
        if (m_type == kImages) {
            // A copy, because setImages may replace m_imageList during a wait and would invalidate
            // a loop over the member.
            const QStringList images = m_imageList;
            for (const QString &image : images) {
                if (OtherUtils::isNetworkImage(image)) {
                    kept << image;
                    continue;
                }
                auto optimizing = ImageUploadOptimizer::optimize(image, kImageLongSide, kImageQuality);
                const QString optimized = co_await std::move(optimizing);
                if (!self)
                    co_return std::nullopt;
                queue << optimized;
            }
        } else if (m_type == kVideo) {
            setIndicator(S::current()->dynamics_processing_video());
            // Copied for the same reason: setVideo may run while the cover or the video is being
            // prepared.
            const QString cover = m_cover;
            const QString video = m_video;
            if (OtherUtils::isNetworkImage(cover)) {
                kept << cover;
            } else {
                auto optimizing = ImageUploadOptimizer::optimize(cover, kCoverLongSide, kCoverQuality);
                const QString optimized = co_await std::move(optimizing);
                if (!self)
                    co_return std::nullopt;
                queue << optimized;
            }
            if (OtherUtils::isNetworkImage(video)) {
                kept << video;
            } else if (VideoCompressHelper::isVideoFile(video)) {
                // A file that is no video must not go out as one: it is read before anything is compressed.
                try {
                    auto probing = VideoCompressHelper::probe(video);
                    co_await std::move(probing);
                } catch (const VideoProbeError &error) {
                    qDebug().noquote() << QStringLiteral("视频信息读取失败: ") + error.cause();
                    // Turned into the video's own message; left alone, the error would reach the
                    // general handler and its less precise text.
                    throw PreparationFailure{VideoProbeError::userText()};
                }
                if (!self)
                    co_return std::nullopt;
                const QString compressing = S::current()->dynamics_compressing_video();
                setIndicator(compressing, 0);
                auto choosing = VideoCompressHelper::getAutoQuality(video);
                const VideoCompressHelper::Quality quality = co_await std::move(choosing);
                if (!self)
                    co_return std::nullopt;
                auto compressingTask = VideoCompressHelper::compressVideoFile(
                    video,
                    [self, compressing](double percent) {
                        // Compression can report after the editor has closed, hence the test in
                        // the callback. The cast cuts off the fraction, so 42.9 shows as 42.
                        if (self)
                            self->setIndicator(compressing, int(percent));
                    },
                    quality);
                const std::optional<QString> compressed = co_await std::move(compressingTask);
                if (!self)
                    co_return std::nullopt;
                // The compressed file, or the picked one when compression was skipped or failed; none only
                // when the picked file is gone.
                if (!compressed)
                    throw PreparationFailure{publishFailedText()};
                queue << *compressed;
            }
        }

        // With nothing local to send, as for text or media already online, the upload and its
        // indicator are skipped.
        if (!queue.isEmpty()) {
            const QString uploading = S::current()->dynamics_uploading();
            setIndicator(uploading, 0);
            auto progress = std::make_shared<UploadProgress>();
            // One counter per file must exist before the puts start, because UploadProgress
            // ignores an index outside the list.
            progress->sent.assign(std::size_t(queue.size()), 0);
            // Names are made before any put starts; two files of one name in one millisecond must not meet in
            // one object, so a name already given takes the next millisecond.
            QSet<QString> given;
            // Read once for the whole batch, so files of different names share the same number.
            std::int64_t ms = app_clock::nowMs();
            QStringList names;
            for (const QString &path : std::as_const(queue)) {
                // Summed over all files before the first put; a total still growing would make
                // early percents too high, and the shown value never goes down again.
                progress->total += QFileInfo(path).size();
                QString name;
                // With ms at 1000, two files named a.jpg become 1000_a.jpg and 1001_a.jpg, while
                // b.jpg keeps 1000. The loop ends because each try has a new number and given is
                // finite.
                for (std::int64_t at = ms;; ++at) {
                    name = QLatin1String(kObjectFolder) + QLatin1Char('/') + QString::number(at) +
                           QLatin1Char('_') + lastPathPart(path);
                    if (!given.contains(name))
                        break;
                }
                given.insert(name);
                names << name;
            }
            const auto onPercent = [self, uploading](int percent) {
                if (self)
                    self->setIndicator(uploading, percent);
            };
            // A QCoro task starts running when it is created, so the loop below sets all puts
            // going side by side, and awaiting them afterwards only collects results.
            std::vector<QCoro::Task<QString>> puts;
            for (qsizetype i = 0; i < queue.size(); ++i)
                puts.push_back(putOne(names[i], queue[i], progress, std::size_t(i), onPercent));
            // Every put is awaited, also after one failed: none is left running behind the editor's back.
            QStringList uploaded;
            QString failure;
            for (auto &put : puts) {
                try {
                    // Collected in queue order, whichever put finishes first.
                    const QString url = co_await std::move(put);
                    uploaded << url;
                } catch (const std::exception &error) {
                    // The first failure is kept for the log; later ones add nothing to the
                    // decision.
                    if (failure.isEmpty())
                        failure = QString::fromUtf8(error.what());
                }
            }
            // Tested only after the loop, so the remaining puts are awaited even when the object
            // is gone.
            if (!self)
                co_return std::nullopt;
            if (!failure.isEmpty()) {
                qDebug().noquote() << QStringLiteral("动态媒体上传失败: ") + failure;
                // One failed put fails the whole publish, because a post missing some of its media
                // must not go out.
                throw PreparationFailure{publishFailedText()};
            }
            kept << uploaded;
        }
        co_return kept;
    } catch (const PreparationFailure &failure) {
        if (self) {
            dismissIndicator();
            toastError(failure.toast);
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("动态媒体准备失败: ") + QString::fromUtf8(error.what());
        if (self) {
            dismissIndicator();
            toastError(publishFailedText());
        }
    }
    co_return std::nullopt;
}

// Builds the request from the fields as they are now, after the upload, and sends it with the
// given URLs. On success it tells the app, shows the toast and closes the editor; otherwise it
// hands the reply back with the editor left open.
QCoro::Task<BaseResponse> PublicVm::publication(QWidget *context, QStringList urls)
{
    QPointer<PublicVm> self(this);
    QPointer<QWidget> editor(context);
    const bool note = m_editorType == kNote;
    // Topics are taken from the text itself and go into topicId for a note or circleTopicId for a
    // circle post, with the other field left empty.
    const QString topics = ExtractTopicAndAtIds::extractTopicIds(m_content);
    ApiDynamics::PublishInput in;
    in.type = m_type;
    in.title = m_title;
    in.content = m_content;
    in.categoryId = note ? m_categoryId : QString();
    in.fileUrls = urls;
    in.location = publicationLocation();
    in.locationStr = m_locationName;
    in.showType = QString::number(m_showType);
    // The same ids serve both types, so at most one of these two fields is filled: type 3 sends
    // them as the people who may see the post, type 2 as those who may not.
    in.showUserIds = m_showType == 3 ? m_chosenIds : QString();
    in.excludeUserIds = m_showType == 2 ? m_chosenIds : QString();
    in.topicId = note ? topics : QString();
    // One size stands for all media: 800 by 600 and 1080 by 1920 send the second. Without sizes
    // the field is empty.
    const std::optional<ImgSize> size = tallest(m_mediaSizes);
    in.size = size ? json_util::dump(size->toJson()) : QString();
    in.productId = m_productId;
    in.productName = m_productName;
    in.productImg = m_productImg;
    in.groupId = m_groupId;
    in.groupName = m_groupName;
    in.circleId = m_circleId;
    in.circleTopicId = note ? QString() : topics;
    in.postType = note ? QStringLiteral("1") : QStringLiteral("2");
    if (m_editedPost)
        in.id = m_editedPost->id.value_or(0);
    // Copied now, because in is moved from by the call below and must not be read afterwards.
    const std::optional<std::int64_t> editedId = in.id;

    auto sending = ApiDynamics::instance().publish(std::move(in));
    BaseResponse response = co_await std::move(sending);
    if (!response.isSuccess())
        co_return response;
    // The events go out even when the editor has closed meanwhile, since the post exists on the
    // server by then and other pages need to learn of it.
    if (editedId)
        app_main::eventBus().fire(DynamicsEditEvent{*editedId});
    else
        app_main::eventBus().fire(PostPublishedEvent{});
    IMToast::showDetached(S::current()->dynamics_public_success());
    // The editor may be null here although the object lives; closeEditor accepts that.
    if (self)
        closeEditor(editor);
    co_return response;
}

// Stores the current fields as a draft without checking them, so an incomplete post can be kept
// too. Local paths are stored as they are, and nothing is uploaded.
QCoro::Task<void> PublicVm::saveDraft(QWidget *context)
{
    QPointer<PublicVm> self(this);
    QPointer<QWidget> editor(context);
    const bool note = m_editorType == kNote;
    DraftNotes draft;
    draft.title = m_title;
    draft.content = m_content;
    draft.type = m_type;
    // Pictures a.jpg and b.jpg are stored as "a.jpg,b.jpg"; the other types store the video path.
    draft.filesPath = m_type == kImages ? m_imageList.join(QLatin1Char(',')) : m_video;
    draft.coverPath = m_type != kTextOnly ? m_cover : QString();
    draft.authority = m_showType;
    draft.address = m_locationName;
    draft.createTime = app_clock::nowMs();
    draft.articleType = m_editorType;
    // Category and circle share these two fields, and articleType tells which of them is meant.
    draft.categoryName = note ? m_categoryName : m_circleName;
    draft.categoryId = note ? m_categoryId : m_circleId;
    draft.longitude = m_longitude;
    draft.latitude = m_latitude;
    draft.selectName = m_chosenNames;
    draft.selectUserId = m_chosenIds;
    draft.selectGroupId = m_groupId;
    draft.selectGroupName = m_groupName;
    draft.selectGoodsId = m_productId;
    draft.selectGoodsName = m_productName;
    draft.selectGoodsImg = m_productImg;

    // 0 stands for not stored, so an exception and an insert that reports no row end in the same
    // error below.
    std::int64_t rowId = 0;
    try {
        auto inserting = DraftNotesMapper::insert(std::move(draft));
        rowId = co_await std::move(inserting);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("草稿保存失败: ") + QString::fromUtf8(error.what());
    }
    // A draft that was not kept leaves the editor open with everything in it.
    if (rowId < 1) {
        toastError(S::current()->save_error());
        co_return;
    }
    IMToast::showDetached(S::current()->save_suc());
    if (self)
        closeEditor(editor);
}

void PublicVm::closeEditor(QWidget *context)
{
    // Null when the widget was destroyed during the wait; there is nothing left to close then.
    if (!context)
        return;
    Navigator *navigator = Navigator::maybeOf(context);
    if (!navigator)
        return;
    // The entry that holds the editor leaves, whatever lies above it.
    for (QWidget *w = context; w && w != navigator; w = w->parentWidget()) {
        // Starts at the editor and climbs through its parents until the navigator recognises one
        // as a route. The walk stops before the navigator itself, so an editor held by no route
        // closes nothing.
        if (navigator->removeRoute(w))
            return;
    }
}
