/*
 * Takes newline-ended JSON commands from standard input inside the Qt event loop, runs each on a
 * single WidgetRobot and writes its answer back as one prefixed line. install() makes the robot at
 * once and queues start(), which needs a running loop for its socket notifier. One byte buffer
 * outlives the notifications and holds whatever part of a line has arrived so far.
 */
#include "tests/e2e/signin_driver/program/command_channel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "tests/e2e/signin_driver/program/widget_robot.h"

namespace command_channel {
namespace {

void writeAnswer(const QJsonObject &answer)
{
    const QByteArray line =
        QByteArray(kAnswerPrefix) + QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        // A pipe may accept only part of a long answer, so the loop goes on from `written`; a
        // lasting error drops the rest of the line.
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

void answer(WidgetRobot &robot, const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Broken JSON and valid JSON that is an array both end here, so every non-empty line still
    // gets an answer.
    if (!document.isObject()) {
        writeAnswer(QJsonObject{
            {QStringLiteral("ok"), false},
            {QStringLiteral("error"), QStringLiteral("not a JSON object: ") + error.errorString()}});
        return;
    }
    writeAnswer(robot.run(document.object()));
}

void start(WidgetRobot *robot)
{
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    auto *buffer = new QByteArray;
    QObject::connect(qApp, &QObject::destroyed, [buffer] { delete buffer; });
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [robot, notifier, buffer] {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0) {
                buffer->append(chunk, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A descriptor at its end stays readable, so the notifier would fire forever if left
            // on. quit() only asks the loop to end: complete lines already buffered are still run
            // below.
            if (n == 0) {
                // Nobody is driving any more.
                notifier->setEnabled(false);
                QCoreApplication::quit();
            }
            // Reached when the non-blocking read has nothing more for now; a blocking descriptor
            // would freeze the interface here instead.
            break;
        }
        qsizetype end;
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QByteArray line = buffer->left(end).trimmed();
            // The line leaves the buffer before it runs, because a command that spins the event
            // loop can re-enter this handler. Given `{"cmd":"a"}\n{"cm`, the first command runs
            // and `{"cm` waits for the next chunk.
            buffer->remove(0, end + 1);
            if (!line.isEmpty())
                answer(*robot, line);
        }
    });
}

} // namespace

void install()
{
    // The robot watches from the start, so that the first pages are noted too.
    auto *robot = new WidgetRobot(qApp);
    const QString watched = qEnvironmentVariable(kWatchVariable);
    if (!watched.isEmpty())
        robot->run(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("watch")},
                               {QStringLiteral("classes"), QJsonArray::fromStringList(watched.split(
                                                               QLatin1Char(','), Qt::SkipEmptyParts))}});
    // Queued: the application object is still being built when this runs.
    QMetaObject::invokeMethod(
        qApp, [robot] { start(robot); }, Qt::QueuedConnection);
}

} // namespace command_channel
