#include <QCoreApplication>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include "app/utils/keychain_secure_store.h"

// Writes or reads one entry through the app's own keychain store, so a test can check that the keyring of a
// private session keeps what the app writes there from one session to the next.
//   signin_keychain_probe write <service> <key> <value>   prints "written" or "not-written"
//   signin_keychain_probe read <service> <key>            prints "found <value>", "not-found" or
//   "unavailable"
namespace {

QCoro::Task<QString> runProbe(QStringList args)
{
    KeychainSecureStore store(args.value(1));
    if (args.value(0) == QLatin1String("write")) {
        const bool written = co_await store.write(args.value(2), args.value(3));
        co_return written ? QStringLiteral("written") : QStringLiteral("not-written");
    }
    const SecureStore::ReadResult result = co_await store.read(args.value(2));
    switch (result.status) {
    case SecureStore::Status::Found:
        co_return QStringLiteral("found ") + result.value;
    case SecureStore::Status::NotFound:
        co_return QStringLiteral("not-found");
    case SecureStore::Status::Unavailable:
        break;
    }
    co_return QStringLiteral("unavailable");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    if (!((args.size() == 4 && args[0] == QLatin1String("write")) ||
          (args.size() == 3 && args[0] == QLatin1String("read")))) {
        QTextStream(stderr)
            << "usage: signin_keychain_probe write <service> <key> <value> | read <service> <key>\n";
        return 2;
    }
    int exitCode = 1;
    auto task = runProbe(args);
    task.then([&exitCode](const QString &outcome) {
        QTextStream(stdout) << outcome << '\n';
        exitCode = 0;
        QCoreApplication::quit();
    });
    application.exec();
    return exitCode;
}
