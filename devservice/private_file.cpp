/*
 * Replaces files whole with owner-only access, and on top of that keeps a store's JSON in such a
 * file, skipping writes that would change nothing. use has to succeed before write has a file to
 * write to.
 */
#include "devservice/private_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace private_file {

bool write(const QString &file, const QByteArray &bytes)
{
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        // Access is narrowed before the first byte goes in, so the data is not written under wider
        // permissions.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (out.write(bytes) == bytes.size() && out.commit())
            return true;
    }
    qWarning("devservice: cannot write %s", qPrintable(file));
    return false;
}

} // namespace private_file

bool JsonStoreFile::use(const QString &file, const QString &what,
                        const std::function<bool(const Json &)> &load, const std::function<Json()> &current,
                        QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (file.isEmpty())
        return fail(QStringLiteral("no file named for the %1").arg(what));
    if (QFileInfo::exists(file)) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(file));
        const std::optional<Json> store = json_util::parse(in.readAll());
        if (!store || !load(*store))
            return fail(QStringLiteral("%1 holds no readable %2").arg(file, what));
    }
    // Set before the write below, because write reports success without writing while no file is
    // named. A failure clears it again.
    m_file = file;
    m_written.clear();
    if (!write(current())) {
        m_file.clear();
        return fail(QStringLiteral("cannot write %1").arg(file));
    }
    return true;
}

bool JsonStoreFile::write(const Json &store)
{
    if (m_file.isEmpty())
        return true;
    const QByteArray bytes = json_util::dumpUtf8(store);
    if (bytes == m_written)
        return true;
    if (!private_file::write(m_file, bytes))
        return false;
    // Remembered after a successful write alone, so the same store is tried again after a failure.
    m_written = bytes;
    return true;
}
