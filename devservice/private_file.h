#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "app/utils/json_util.h"

namespace private_file {

// Replaces `file` with `bytes` as a whole (a service stopped half-way leaves the old file) and lets only its
// owner read it: the data files hold users' own data. False, with a warning naming the file, when it cannot
// be written.
bool write(const QString &file, const QByteArray &bytes);

} // namespace private_file

// The JSON file one store of the service is kept in between runs: read once when taken, then written
// whole whenever what the store answers differs from what was last written.
class JsonStoreFile {
public:
    // Takes `file`: what it holds (when it exists) is handed to `load`, which answers false for what it
    // cannot read; then the store as `current` answers it is written. False, with `error`, when the file
    // cannot be read, is refused by `load`, or cannot be written; the store then keeps no file. `what`
    // names the store's contents in the error ("groups", "users").
    bool use(const QString &file, const QString &what, const std::function<bool(const Json &)> &load,
             const std::function<Json()> &current, QString *error);
    bool isSet() const { return !m_file.isEmpty(); }
    // Writes `store` unless it is what the file holds already; true when there is nothing to write.
    bool write(const Json &store);

private:
    QString m_file;
    QByteArray m_written;
};
