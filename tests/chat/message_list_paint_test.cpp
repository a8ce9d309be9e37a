// The message list paints every row it shows, and the loading band while an older page loads. The picture
// is kept in the test's folder (and in TELVI_SHOT_DIR when set) for looking at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWheelEvent>

#include "app/components/spin_kit_circle.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/ui_clock.h"
#include "tests/chat/message_list_test_support.h"

namespace message_list_paint_test {

using namespace message_list_test;

namespace {

// A few hundred messages of the kinds a chat mixes: texts with Latin and emoji, files, voice, pictures.
void openMixed(int count)
{
    vm().clearMessageList(kPeer, 0, false);
    vm().setTargetId(kPeer, 0);
    for (int n = 1; n <= count; ++n) {
        ChatRecord r = message(n, n % 3 == 0);
        switch (n % 6) {
        case 1:
            r.msgType = 5;
            r.text = QStringLiteral(R"({"fileName":"季度报告 Q4.pdf","fileLength":"1048576","fileUrl":"f"})");
            break;
        case 2:
            r.msgType = 2;
            r.text = QStringLiteral(R"({"voiceUrl":"v.aac","voiceDuration":12})");
            break;
        case 4:
            r.text = QStringLiteral("周末一起去爬山吗？🏔️ Bring water 💧 #%1").arg(n);
            break;
        default:
            break;
        }
        r.showTopTime = n % 10 == 0;
        vm().addMessage(r, kPeer, 0);
    }
}

// Whether a rectangle of the picture holds more than one colour (something was painted there).
bool painted(const QImage &image, const QRect &rect)
{
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty())
        return false;
    const QRgb first = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

void keep(const QImage &image, const QString &name)
{
    image.save(QDir::temp().filePath(name));
    const QString shots = qEnvironmentVariable("TELVI_SHOT_DIR");
    if (!shots.isEmpty())
        image.save(QDir(shots).filePath(name));
}

} // namespace

TEST(MessageListPaintTest, EveryRowOnScreenAndTheLoadingBandArePainted)
{
    rows_test::loadChinese();
    ui_clock::setManual(true);
    openMixed(300);
    auto list = makeList(520, 700);
    ChatMessageListView *view = list->listView();
    const QImage newest = list->grab().toImage();
    keep(newest, QStringLiteral("message_list_newest.png"));
    for (int row = view->firstVisibleRow(); row >= 0 && row <= view->lastVisibleRow(); ++row) {
        const QRect rect =
            view->visualRect(view->model()->index(row, 0)).intersected(view->viewport()->rect());
        EXPECT_TRUE(painted(newest, rect.translated(view->viewport()->mapTo(list.get(), QPoint(0, 0)))))
            << "row " << row;
    }

    // The oldest end with a pull running: the band's spinner shows above the first row.
    SharedOutcome<void> gate;
    list->setLoader([gate](int) -> QCoro::Task<void> {
        const SharedOutcome<void> wait = gate;
        co_await wait;
    });
    list->jumpTo(list->maxExtent());
    QWidget *target = view->viewport();
    const QPointF at(target->width() / 2.0, 100);
    QWheelEvent up(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &up);
    ASSERT_TRUE(list->isLoading());
    view->loadingSpinner()->setProgress(0.3);
    const QImage loading = list->grab().toImage();
    keep(loading, QStringLiteral("message_list_loading.png"));
    const QRect spinner(view->loadingSpinner()->mapTo(list.get(), QPoint(0, 0)),
                        view->loadingSpinner()->size());
    EXPECT_TRUE(painted(loading, spinner));
    EXPECT_TRUE(painted(loading, view->visualRect(view->model()->index(0, 0))
                                     .translated(view->viewport()->mapTo(list.get(), QPoint(0, 0)))));
    gate.complete();
    ASSERT_TRUE(test_wait::until([&] { return !list->isLoading(); }));
}

} // namespace message_list_paint_test
