// Runs the host's application object with a widget whose key handler throws. With "hook" as argv[1] an
// engine error hook is installed and reports what it saw on stdout. A second key event after the throwing one
// quits, so exit code 0 means the event loop carried on.
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/engine_errors.h"
#include "runner/host_application.h"

namespace {

struct HandlerFault : std::runtime_error {
    HandlerFault() : std::runtime_error("private message text") {}
};

class ThrowingWidget : public QWidget {
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_A)
            throw HandlerFault();
        std::printf("carried-on\n");
        QCoreApplication::quit();
    }
};

} // namespace

// The throw leaves QApplication::notify's key-event frame without running its destructors (the toolkit is
// built without unwind clean-up), so the weak reference that frame held on the widget is never released
// and the toolkit's reference-count block outlives the widget. That block is the toolkit's, and this
// program throws through the toolkit on purpose; nothing else is excused.
extern "C" [[gnu::used]] const char *__lsan_default_suppressions()
{
    return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

int main(int argc, char **argv)
{
    HostApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "hook") == 0) {
        engine_errors::setHandler([](std::exception_ptr error, const char *where) {
            const char *kind = "other";
            try {
                std::rethrow_exception(error);
            } catch (const HandlerFault &) {
                kind = "HandlerFault";
            } catch (...) {
            }
            std::printf("hook %s %s\n", kind, where ? where : "-");
        });
    }
    ThrowingWidget widget;
    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier));
    const int code = application.exec();
    std::fflush(stdout);
    return code;
}
