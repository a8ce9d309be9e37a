/*
 * Turns a file choice into the arguments of the circle post editor and opens it. The picks are
 * checked, measured and, for a single .mp4, given a cover frame; a step that is refused or fails
 * ends with nothing, except that a missing frame is tolerated. Each wait before the editor opens
 * is followed by a check that the page still exists, since the user may close it meanwhile.
 */
#include "app/views/uzone/utils/circle_publish.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/dynamics/entity/img_size.h"
#include "app/dynamics/vm/public_vm.h"
#include "app/router/router_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/im_toast.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/video_utils.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"

namespace circle_publish {

namespace {

// Held in a function-local static, empty until set; an empty one selects VideoUtils below.
FrameExtractor &frameExtractor()
{
    static FrameExtractor extractor;
    return extractor;
}

bool isVideo(const QString &path)
{
    return PublicVm::isVideoFile(path);
}

// A picture's size as it is shown (its orientation tag applied), as the editor measures its own picks;
// unreadable pictures and videos get an empty size.
ImgSize sizeOf(const QString &path)
{
    if (isVideo(path))
        return ImgSize{};
    return ImgSize::ofLocalPicture(path).value_or(ImgSize{});
}

} // namespace

void setFrameExtractor(FrameExtractor extractor)
{
    frameExtractor() = std::move(extractor);
}

QCoro::Task<std::optional<PublishNotesArguments>> pickMedia(QWidget *page)
{
    QPointer<QWidget> guard(page);
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    // Without a registrar there is no picker either, so both cases end in the same message. The
    // shared pointer keeps the service alive while the dialog is open.
    const std::shared_ptr<FileSelectionService> picker =
        registrar ? registrar->service<FileSelectionService>() : nullptr;
    if (!picker) {
        IMToast::showDetached(S::current()->file_picker_unavailable());
        co_return std::nullopt;
    }
    FileSelectionService::OpenRequest request;
    request.title = S::current()->file_pick_images_videos();
    request.nameFilters = {S::current()->file_filter_images_videos() + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.mp4 *.mov)")};
    request.allowMultiple = true;
    QStringList picked;
    try {
        auto choosing = picker->openFiles(request); // docs/coroutines.md
        picked = co_await std::move(choosing);
    } catch (const std::exception &) {
        IMToast::showDetached(S::current()->file_picker_unavailable());
        co_return std::nullopt;
    }
    // An empty choice ends quietly, with no message.
    if (!guard || picked.isEmpty())
        co_return std::nullopt;

    // The dialog can cap neither the count nor the mix: a video goes alone, pictures up to nine.
    const bool anyVideo = std::any_of(picked.cbegin(), picked.cend(), isVideo);
    // Refuses the whole pick, for two videos as well as for a video among pictures, whereas too
    // many pictures are only cut: of 12 the first 9 stay.
    if (anyVideo && picked.size() > 1) {
        IMToast::showDetached(S::current()->circle_publish_one_video());
        co_return std::nullopt;
    }
    if (picked.size() > kMaxPictures) {
        IMToast::showDetached(S::current()->circle_publish_max_pictures(kMaxPictures));
        picked = picked.mid(0, kMaxPictures);
    }

    PublishNotesArguments arguments;
    arguments.editorType = 2;
    for (const QString &path : std::as_const(picked)) {
        // Both lists grow together, so a file and its size share an index; a video adds an empty
        // size to keep this true.
        arguments.files << QFileInfo(path).absoluteFilePath();
        arguments.sizes << sizeOf(path);
    }

    // Only .mp4 gets a cover; a single .mov goes on without one.
    if (picked.size() == 1 && picked.first().endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive)) {
        bool granted = false;
        // The callback writes to a local of this suspended coroutine, which lives until the await
        // ends; if it is not called, granted stays false and the pick is dropped.
        co_await PermissionApplyUtils::storage(page, [&granted] { granted = true; });
        if (!guard || !granted)
            co_return std::nullopt;
        const FrameExtractor &extract = frameExtractor();
        auto extracting = extract ? extract(arguments.files.first())
                                  : VideoUtils::extractVideoFirstFrame(arguments.files.first());
        const std::optional<QString> cover = co_await std::move(extracting);
        if (!guard)
            co_return std::nullopt;
        // Without a frame the editor still opens; it says itself that the video could not be read.
        if (cover)
            arguments.file = *cover;
    }
    co_return arguments;
}

QCoro::Task<void> pickAndPublish(QWidget *page)
{
    QPointer<QWidget> guard(page);
    auto picking = pickMedia(page);
    std::optional<PublishNotesArguments> arguments = co_await std::move(picking);
    if (!guard || !arguments)
        co_return;
    co_await RouterManager::navigateTo(page, new PublishNotes(std::move(*arguments)));
}

} // namespace circle_publish
