/*
 * Asks the registered file selection service for one file and describes the choice as path, name
 * and size. The throwing function does the asking; the other wraps it, turns exceptions into a
 * logged empty result and checks the path. An empty result therefore covers both a cancelled
 * dialog and a missing service.
 */
#include "app/views/chat/widget/chat_file_picker.h"

#include <QDebug>
#include <QFileInfo>

#include <memory>

#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"

namespace chat_file_picker {

QCoro::Task<std::optional<PickedFile>> pickDesktopChatFileOrThrow(bool imageOnly)
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<FileSelectionService> picker =
        registrar ? registrar->service<FileSelectionService>() : nullptr;
    if (!picker)
        co_return std::nullopt;
    FileSelectionService::OpenRequest request;
    request.title = imageOnly ? S::current()->file_pick_image() : S::current()->file_pick_file();
    if (imageOnly)
        request.nameFilters = {S::current()->general_image_desc() + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp *.bmp)")};
    request.allowMultiple = false;
    auto choosing = picker->openFiles(request); // docs/coroutines.md
    const QStringList picked = co_await std::move(choosing);
    if (picked.isEmpty())
        co_return std::nullopt;
    const QFileInfo file(picked.first());
    // The size is the one at the moment of picking, and 0 if the path does not exist; nothing here
    // rejects that.
    co_return PickedFile{file.absoluteFilePath(), file.fileName(), file.size()};
}

QCoro::Task<std::optional<PickedFile>> pickDesktopChatFile(bool imageOnly)
{
    std::optional<PickedFile> picked;
    try {
        auto choosing = pickDesktopChatFileOrThrow(imageOnly);
        // Awaited inside the try block, because a task's exception is rethrown at the co_await.
        picked = co_await std::move(choosing);
    } catch (const std::exception &error) {
        qWarning() << "file dialog failed:" << error.what();
        co_return std::nullopt;
    }
    if (!picked)
        co_return std::nullopt;
    const QFileInfo file(picked->path);
    // Turns away directories as well as files that vanished or cannot be opened for reading.
    if (!file.isFile() || !file.isReadable())
        co_return std::nullopt;
    co_return picked;
}

} // namespace chat_file_picker
