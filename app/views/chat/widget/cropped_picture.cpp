/*
 * Produces a cropped picture file in three awaited steps: the user picks a file, the crop page
 * returns the cropped bytes, and those bytes are written to disk. The widget can be destroyed
 * during each wait, so a guarded pointer to it is tested after every step.
 */
#include "app/views/chat/widget/cropped_picture.h"

#include <QFile>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/components/crop_head_image.h"
#include "app/router/router_manager.h"
#include "app/utils/other_utils.h"
#include "app/views/chat/widget/chat_file_picker.h"

namespace cropped_picture {

QCoro::Task<QString> pickAndCrop(QWidget *context)
{
    QPointer<QWidget> self(context);
    try {
        auto picking = chat_file_picker::pickDesktopChatFile(true);
        const std::optional<chat_file_picker::PickedFile> picked = co_await std::move(picking);
        if (!picked || !self)
            co_return QString();
        QFile file(picked->path);
        if (!file.open(QIODevice::ReadOnly))
            co_return QString();
        const QByteArray bytes = file.readAll();
        auto cropping = RouterManager::navigateTo(self, new CropHeadImage(bytes));
        const std::optional<QVariant> cropped = co_await std::move(cropping);
        // Leaving the page without a result ends here, before any file is written.
        if (!self || !cropped || cropped->toByteArray().isEmpty())
            co_return QString();
        auto writing = OtherUtils::uint8ListToFile(cropped->toByteArray());
        QString path = co_await std::move(writing);
        if (!self) {
            // Nobody will be told this path, so the file has to be deleted here or it would stay
            // behind.
            QFile::remove(path);
            co_return QString();
        }
        co_return path;
    } catch (const std::exception &) {
        co_return QString(); // the picture could not be written: nothing to upload
    }
}

} // namespace cropped_picture
