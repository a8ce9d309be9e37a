// The baselines of the start-up benchmark: the least a Qt Widgets program does to show a window, reporting
// its first frame through the same hook as the host program; with "--with-text", the same window showing the
// start-up screen's two texts in plain labels (what any window with those texts pays for its fonts).
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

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
    if (argc > 1 && std::strcmp(argv[1], "--with-text") == 0) {
        auto *column = new QVBoxLayout(&window);
        auto *name = new QLabel(QStringLiteral("Telvi"), &window);
        QFont nameFont = name->font();
        nameFont.setPixelSize(30);
        name->setFont(nameFont);
        column->addWidget(name, 0, Qt::AlignCenter);
        column->addWidget(new QLabel(QStringLiteral("正在启动 · 窗口"), &window), 0, Qt::AlignCenter);
    }
    window.show();
    return app.exec();
}
