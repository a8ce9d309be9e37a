// Scrolling the interaction notices (10,000 rows of marked-up comments with mentions, each quoting a post
// with a cover; offscreen, 400 x 800) to the end a page per step, with one paint per step. Baseline: a plain
// QListView over a QStringListModel of the same texts, same size, same steps. Prints the mean and slowest
// step of both and the ratio; fails when a step of the notices took longer than a frame (16 ms).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/entity/my_comment_entity.h"
#include "app/dynamics/vm/interactive_message_vm.h"
#include "app/dynamics/widgets/interactive_message_delegate.h"

namespace {

constexpr int kRows = 10000;
constexpr double kFrameMs = 16.0;

std::vector<MyCommentEntity> notices()
{
    std::vector<MyCommentEntity> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        MyCommentEntity m;
        m.postId = 1000 + i;
        m.commentId = i;
        m.userId = QString::number(2000 + i % 50);
        m.userNickName = QStringLiteral("用户%1").arg(i % 50);
        m.commentContent = QStringLiteral("第%1条 @{\"name\":\"Bo\",\"userId\":\"1002\"} 看看这条动态，%2")
                               .arg(i)
                               .arg(i % 3 == 0 ? QStringLiteral("很长的评论内容").repeated(12) : QString());
        m.postTitle = QStringLiteral("动态标题 %1").arg(i);
        m.postImage = QStringLiteral(",http://127.0.0.1:9/c%1.jpg").arg(i % 20);
        m.postType = i % 5 == 0 ? QStringLiteral("2") : QStringLiteral("1");
        m.createTime = "2024-05-15 09:30:00";
        out.push_back(std::move(m));
    }
    return out;
}

struct Run {
    double meanMs = 0;
    double maxMs = 0;
    int steps = 0;
};

// Scrolls a page per step to the end, painting once per step.
Run scrollToEnd(QAbstractScrollArea &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    Run run;
    double total = 0;
    QElapsedTimer timer;
    while (bar->value() < bar->maximum()) {
        timer.start();
        bar->setValue(std::min(bar->maximum(), bar->value() + view.viewport()->height()));
        view.viewport()->repaint();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        total += ms;
        run.maxMs = std::max(run.maxMs, ms);
        ++run.steps;
    }
    run.meanMs = run.steps ? total / run.steps : 0;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    InteractiveMessageVm vm;
    vm.setType(InteractiveMessageVm::comments);
    std::vector<MyCommentEntity> records = notices();
    QStringList texts;
    for (const MyCommentEntity &m : records)
        texts << InteractiveMessageDelegate::contentText(m);
    vm.model()->setRecords(std::move(records));

    RefreshListView view;
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto *delegate = new InteractiveMessageDelegate(&vm, &view);
    view.setItemDelegate(delegate);
    view.setModel(vm.model());
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    QElapsedTimer layout;
    layout.start();
    view.doItemsLayout();
    const double layoutMs = double(layout.nsecsElapsed()) / 1e6;
    // No event loop runs between the steps: no cover arrives, rows paint the cover's grey box.
    const Run notices = scrollToEnd(view);

    QStringListModel model(texts);
    QListView plain;
    plain.setVerticalScrollMode(QListView::ScrollPerPixel);
    plain.setModel(&model);
    plain.resize(400, 800);
    plain.show();
    QApplication::processEvents();
    plain.doItemsLayout();
    const Run baseline = scrollToEnd(plain);

    std::printf("scrolling %d notices to the end a page per step (400 x 800), first layout %.1f ms:\n", kRows,
                layoutMs);
    std::printf("  notices   %d steps, mean %.2f ms, slowest %.2f ms\n", notices.steps, notices.meanMs,
                notices.maxMs);
    std::printf("  QListView %d steps, mean %.2f ms, slowest %.2f ms\n", baseline.steps, baseline.meanMs,
                baseline.maxMs);
    std::printf("  ratio of the means %.1f\n", baseline.meanMs > 0 ? notices.meanMs / baseline.meanMs : 0.0);
    if (notices.maxMs > kFrameMs) {
        std::printf("a step took longer than %.0f ms\n", kFrameMs);
        return 1;
    }
    return 0;
}
