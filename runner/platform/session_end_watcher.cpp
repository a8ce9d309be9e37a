/*
 * Funnels termination signals and Qt's quit event into sessionEnding. A signal number travels from
 * the handler through the pipe to onReadable, while the quit event is caught by the event filter.
 * The pipe is process-wide: the watcher that creates it also owns the signal handlers and undoes
 * both in its destructor.
 */
#include "runner/platform/session_end_watcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSessionSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onSessionSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(QObject *parent) : QObject(parent)
{
    // Seen before the application acts on the quit request, so the window goes first.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installEventFilter(this);
    // A further watcher still sees quit requests, but gets no notifier, so its destructor leaves
    // the pipe and handlers alone.
    if (g_pipe[0] >= 0)
        return;
    // Non-blocking on both ends: a full pipe cannot hang the signal handler, and the read loop in
    // onReadable stops once the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndWatcher::onReadable);

    struct sigaction action {};
    action.sa_handler = &onSessionSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSessionSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

SessionEndWatcher::~SessionEndWatcher()
{
    if (m_notifier == nullptr)
        return;
    // The default actions come back before the pipe closes, so a later signal cannot write to a
    // closed or reused descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSessionSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

bool SessionEndWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        emit sessionEnding(kQuitRequest);
    return QObject::eventFilter(watched, event);
}

void SessionEndWatcher::onReadable()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    // Signals that arrive together give one emission with the last number: SIGHUP (1) then SIGTERM
    // (15) reports 15. Zero means nothing was read.
    if (last != 0)
        emit sessionEnding(last);
}
