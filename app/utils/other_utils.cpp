/*
 * Helpers that write bytes or a rendered widget to new files, classify addresses, and format sizes
 * and phone numbers for display. Both saving coroutines prepare everything first, hand finished
 * bytes to writeNewFile through off_thread::run, and recognise failure by an empty path in the
 * result. They report it differently: uint8ListToFile throws, saveLocalImage logs and gives an
 * empty string. The text helpers work from their argument alone, except peerPicture, which asks
 * Settings.
 */
#include "app/utils/other_utils.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/off_thread.h"
#include "app/utils/permission_apply_utils.h"
#include "engine/process_state.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace {

PROCESS_STATE_RESET("OtherUtils", [] { OtherUtils::picturesFolderOverride.clear(); });

// A non-empty path means success; callers test the path, and read the error only when it is empty.
struct WriteResult {
    QString path;
    QString error;
};

// Creates a new file (never overwriting one) named "<stem>[_n]<suffix>" in `folder` and writes `bytes`.
WriteResult writeNewFile(const QString &folder, const QString &stem, const QString &suffix,
                         const QByteArray &bytes)
{
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return {{}, QStringLiteral("cannot create %1").arg(folder)};
    // For stem "a" and suffix ".jpg" the names tried are a.jpg, a_1.jpg and so on up to
    // a_9999.jpg.
    for (int n = 0; n < 10000; ++n) {
        const QString name = n == 0 ? stem + suffix : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix);
        QFile file(folder + QLatin1Char('/') + name);
        // NewOnly makes the existence test and the creation one step, so two writers that pick the
        // same name cannot both get it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name is worth another try; a missing permission, say, would fail for
            // each of the 10000 names.
            if (file.exists())
                continue;
            return {{}, file.errorString()};
        }
        // The flush brings out a write error, such as a full disk, while it can still be reported
        // instead of at closing.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // Read before remove(), which can replace the file's error; removing it then leaves no
            // partial file behind.
            const QString error = file.errorString();
            file.remove();
            return {{}, error};
        }
        return {file.fileName(), {}};
    }
    return {{}, QStringLiteral("no free file name in %1").arg(folder)};
}

} // namespace

QCoro::Task<int> OtherUtils::checkAndroidVersion()
{
    qInfo().noquote() << QStringLiteral("当前不是Android设备");
    co_return 0;
}

QCoro::Task<QString> OtherUtils::uint8ListToFile(QByteArray bytes)
{
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        throw std::runtime_error("no temporary folder");
    const QString stem = QString::number(QDateTime::currentMSecsSinceEpoch());
    // The lambda holds its own copies of the folder, stem and bytes, so the write does not depend
    // on this coroutine's locals.
    auto writing = off_thread::run(
        [folder, stem, bytes] { return writeNewFile(folder, stem, QStringLiteral(".jpg"), bytes); });
    const WriteResult result = co_await std::move(writing);
    if (result.path.isEmpty())
        throw std::runtime_error(result.error.toStdString());
    co_return result.path;
}

bool OtherUtils::isNetworkImage(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl, QUrl::StrictMode);
    // A local path such as /tmp/a.jpg is a valid URL too; it is turned down below because its
    // scheme is empty.
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString OtherUtils::peerPicture(const QString &address)
{
    return Settings::isAllowedEndpoint(QUrl(address, QUrl::StrictMode)) ? address : QString();
}

bool OtherUtils::isURL(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")) ||
           text.startsWith(QLatin1String("www."));
}

QCoro::Task<QString> OtherUtils::saveLocalImage(QWidget *context, QWidget *rawView)
{
    // The save is the storage flow's callback: it runs only with storage access, and a refusal is the
    // flow's to report. The storage flow calls back before it completes, so the save follows it here.
    QPointer<QWidget> view(rawView);
    // The callback writes to this local through a reference, which holds because the frame stays
    // alive while the flow is awaited.
    bool granted = false;
    PermissionApplyUtils::Callback onGranted = [&granted] { granted = true; };
    auto flow = PermissionApplyUtils::storage(context, std::move(onGranted));
    co_await std::move(flow);
    // The widget may have been deleted while the flow waited for the user; the QPointer is null
    // then.
    if (!granted || !view)
        co_return QString();
    // A widget without area gives a null pixmap, so there is nothing to save.
    QPixmap pixmap(view->size());
    if (pixmap.isNull())
        co_return QString();
    pixmap.setDevicePixelRatio(1.0);
    // A new pixmap has undefined content, and render() may leave parts of it unpainted.
    pixmap.fill(Qt::transparent);
    view->render(&pixmap);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!pixmap.save(&buffer, "PNG"))
            co_return QString();
    }
    QString folder = picturesFolderOverride;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        co_return QString();
    const QString stem = QStringLiteral("telvi_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz"));
    auto writing = off_thread::run(
        [folder, stem, png] { return writeNewFile(folder, stem, QStringLiteral(".png"), png); });
    const WriteResult result = co_await std::move(writing);
    if (result.path.isEmpty()) {
        qWarning("saving a picture failed");
        co_return QString();
    }
    const QString done = S::current()->save_suc();
    if (IMToast::overlayHost())
        startDetached(IMToast::showToast(done), "save picture toast");
    co_return result.path;
}

QString OtherUtils::formatFileSize(const QString &sizeInBytes)
{
    static const char *const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    constexpr int kLastUnit = 8;
    bool ok = false;
    double value = sizeInBytes.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        value = 0.0;
    int unit = 0;
    // "1536" becomes 1.5 after one step and prints as "1.50 KB". The unit bound keeps the index
    // inside kUnits for huge values.
    while (value >= 1024 && unit < kLastUnit) {
        value /= 1024;
        ++unit;
    }
    // printf rounds the exact binary value (976.5625 → 976.56), which is what callers expect.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f %s", value, kUnits[unit]);
    return QString::fromLatin1(buffer);
}

QString OtherUtils::formatPhoneNumber(const QString &phone)
{
    if (phone.size() != 11)
        return phone;
    // "12345678901" gives "123****8901".
    return phone.left(3) + QStringLiteral("****") + phone.mid(7, 4);
}
