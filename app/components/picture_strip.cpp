/*
 * Holds an ordered list of local picture paths and shows it as a row of tiles; each change to the
 * list ends in rebuild(), which makes the tiles anew from cached thumbnails. A click on the add
 * tile starts addPictures(), which asks for storage access and passes on a callback that starts
 * pickPictures(). The strip can be destroyed while these coroutines wait, so they check a QPointer
 * before touching it again. For sending, uploadParts() describes the files and uploadedUrls()
 * reads the answer.
 */
#include "app/components/picture_strip.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <exception>
#include <memory>

#include "app/http/base_response.h"
#include "app/http/http_api_request.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/permission_apply_utils.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"

namespace {

// Goes by the last suffix of the name, in upper or lower case, and does not look into the file:
// "a.PNG" gives image/png, while a missing or unlisted suffix gives image/jpeg.
QByteArray pictureType(const QString &path)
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

} // namespace

PictureStrip::PictureStrip(int limit, const QString &name, QWidget *parent)
    : QWidget(parent), m_limit(limit), m_name(name)
{
    setObjectName(name + QStringLiteral("Pictures"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    auto *add = new QToolButton(this);
    add->setObjectName(name + QStringLiteral("AddPicture"));
    add->setText(QStringLiteral("+"));
    add->setAccessibleName(S::current()->reason_image_submit());
    add->setCursor(Qt::PointingHandCursor);
    add->setFixedSize(kTileSize, kTileSize);
    add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px dashed #C8C8C8; "
                                      "border-radius: 6px; color: #999999; font-size: 30px; }")
                           .arg(ThemeManager::currentCardColor().name()));
    m_addTile = add;
    connect(add, &QToolButton::clicked, this,
            [this] { startDetached(addPictures(), "PictureStrip: add pictures"); });
    // Puts the add tile into the layout, so m_addTile must be set by now.
    rebuild();
}

// Returns a square thumbnail for a path, decoded on first use and then served from m_thumbnails;
// null when the picture cannot be read.
QPixmap PictureStrip::thumbnail(const QString &path)
{
    if (auto it = m_thumbnails.constFind(path); it != m_thumbnails.constEnd())
        return *it;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const qreal dpr = devicePixelRatioF();
    // Worked out in device pixels, so the tile stays sharp: 80 at a ratio of 2 gives 160.
    const int side = qRound(kTileSize * dpr);
    // Scaled while decoding, so that the shorter side fits the tile and the longer one sticks out:
    // 400 x 200 becomes 160 x 80 for a side of 80, and the crop below starts at x = 40. The
    // reader's size is the one before rotation, which does no harm as the target is square.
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
    // A null result is stored too, so an unreadable picture is not decoded again at every rebuild.
    m_thumbnails.insert(path, pixmap);
    return pixmap;
}

void PictureStrip::rebuild()
{
    // The add tile stays; the picture tiles are made afresh.
    while (m_layout->count() > 0) {
        QLayoutItem *item = m_layout->takeAt(0);
        // rebuild() can run from the click of a remove mark inside one of these tiles, so the tile
        // must outlive that signal; deleteLater() waits for the event loop.
        if (QWidget *w = item->widget(); w && w != m_addTile)
            w->deleteLater();
        // Deletes only the layout's item, not the widget in it; the trailing stretch goes this way
        // as well.
        delete item;
    }
    // The marks are children of the tiles just given up, so the pointers must not be kept.
    m_removeMarks.clear();
    for (int i = 0; i < m_pictures.size(); ++i) {
        auto *tile = new QLabel(this);
        tile->setObjectName(m_name + QStringLiteral("Picture-%1").arg(i));
        tile->setFixedSize(kTileSize, kTileSize);
        tile->setAlignment(Qt::AlignCenter);
        const QPixmap pixmap = thumbnail(m_pictures.at(i));
        if (pixmap.isNull())
            tile->setStyleSheet(QStringLiteral("background: #E5E5E5;"));
        else
            tile->setPixmap(pixmap);
        auto *mark = new QToolButton(tile);
        mark->setObjectName(m_name + QStringLiteral("RemovePicture-%1").arg(i));
        mark->setText(QStringLiteral("×"));
        mark->setAccessibleName(S::current()->contact_del());
        mark->setCursor(Qt::PointingHandCursor);
        mark->setFixedSize(20, 20);
        mark->move(kTileSize - 20, 0);
        mark->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; "
                                           "border: none; border-radius: 10px; font-size: 14px; }")
                                .arg(m_markColor));
        // The captured index stays right because every removal rebuilds the row and numbers the
        // tiles afresh.
        connect(mark, &QToolButton::clicked, this, [this, i] { removePicture(i); });
        m_removeMarks.append(mark);
        m_layout->addWidget(tile);
    }
    m_layout->addWidget(m_addTile);
    m_addTile->setVisible(m_pictures.size() < m_limit);
    // Takes up the spare width, keeping the tiles together at the start of the row.
    m_layout->addStretch(1);
}

void PictureStrip::setRemoveMarkColor(const QColor &color)
{
    // The style sheet needs the colour as text, with its alpha first: black at alpha 150 becomes
    // "#96000000".
    m_markColor = color.name(QColor::HexArgb);
    rebuild();
}

QToolButton *PictureStrip::removeMark(int index) const
{
    return index >= 0 && index < m_removeMarks.size() ? m_removeMarks.at(index) : nullptr;
}

void PictureStrip::removePicture(int index)
{
    if (index < 0 || index >= m_pictures.size())
        return;
    m_pictures.removeAt(index);
    rebuild();
}

QCoro::Task<void> PictureStrip::addPictures()
{
    if (m_pictures.size() >= m_limit)
        co_return;
    QPointer<PictureStrip> self(this);
    // The callback may run after the strip is gone, hence the QPointer. It starts the picking
    // detached, so awaiting this task does not wait for the file dialog.
    auto asking = PermissionApplyUtils::storage(this, [self] {
        if (self)
            startDetached(self->pickPictures(), "PictureStrip: pick pictures");
    });
    co_await std::move(asking);
}

QCoro::Task<void> PictureStrip::pickPictures()
{
    QPointer<PictureStrip> self(this);
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    // A missing registrar and a missing service are handled alike: a toast, and the list stays as
    // it was.
    const std::shared_ptr<FileSelectionService> picker =
        registrar ? registrar->service<FileSelectionService>() : nullptr;
    if (!picker) {
        IMToast::showDetached(S::current()->picker_open_failed());
        co_return;
    }
    FileSelectionService::OpenRequest request;
    request.title = S::current()->picker_pick_images();
    request.nameFilters = {
        S::current()->picker_image_filter(QStringLiteral("*.png *.jpg *.jpeg *.gif *.webp *.bmp"))};
    request.allowMultiple = true;
    QStringList picked;
    bool failed = false;
    try {
        auto choosing = picker->openFiles(request); // docs/coroutines.md
        picked = co_await std::move(choosing);
    } catch (const std::exception &) {
        // Only noted here; the toast waits until the strip is known to exist still.
        failed = true;
    }
    // The strip may have been destroyed while the dialog was open; from here on members are used.
    if (!self)
        co_return;
    if (failed)
        IMToast::showDetached(S::current()->picker_open_failed());
    // The dialog cannot cap the count: the first readable files are taken until the row is full.
    for (const QString &path : picked) {
        // With a limit of 9, 7 pictures held and 4 chosen of which the first is unreadable, the
        // second and third are taken and the fourth is left out.
        if (m_pictures.size() >= m_limit)
            break;
        const QFileInfo file(path);
        if (file.isFile() && file.isReadable())
            m_pictures.append(file.absoluteFilePath());
    }
    // Reached after a failed or empty choice as well, so picturesPicked() does not mean that a
    // picture was added.
    rebuild();
    emit picturesPicked();
}

// Only paths, names and types are filled in; the files are not opened here.
std::vector<HttpFormFile> PictureStrip::uploadParts() const
{
    std::vector<HttpFormFile> files;
    for (const QString &path : m_pictures) {
        HttpFormFile file;
        file.path = path;
        file.fileName = QFileInfo(path).fileName();
        file.contentType = pictureType(path);
        files.push_back(std::move(file));
    }
    return files;
}

// A list in the data is used as it is; anything else goes through a tolerant, decrypting read. No
// value means that neither gave a list, while an empty list is a valid answer.
std::optional<QStringList> PictureStrip::uploadedUrls(const BaseResponse &uploaded)
{
    Json list = uploaded.data;
    if (!list.is_array()) {
        const auto read = uploaded.read<Json>(ReadMode::tolerant, Decrypt::yes);
        if (!read || !read->is_array())
            return std::nullopt;
        list = *read;
    }
    QStringList urls;
    // An entry that is not a string is kept as its JSON text, so the result has as many entries as
    // the answer.
    for (const Json &item : list)
        urls << (item.is_string() ? QString::fromStdString(item.get<std::string>())
                                  : QString::fromStdString(item.dump()));
    return urls;
}
