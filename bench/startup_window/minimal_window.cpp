// The baseline of the start-up benchmark: the least a Qt Widgets program does to show a window, reporting its
// first frame through the same hook as the host program.
#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>

#include "engine/first_frame_report.h"

namespace {

class MinimalWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), palette().window());
        if (m_reported)
            return;
        m_reported = true;
        // Reported once the paint has finished, as the host reports its frame.
        QMetaObject::invokeMethod(
            this, [] { first_frame_report::firstFrameDrawn(); }, Qt::QueuedConnection);
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MinimalWindow window;
    window.setWindowTitle(QStringLiteral("Telvi"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
