// A follow list of 10,000 fans (offscreen, 400 x 800): the pages of 10 arriving one by one into the list's
// model as the follow lists page takes them, then the list scrolled to the end a page per step with one
// paint per step. Baseline: a plain QListView over a QStringListModel of the same names, filled in the same
// pages and scrolled the same way. Prints the times of both and their ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/entity/user_info_list_entity.h"
#include "app/dynamics/widgets/follow_row_delegate.h"
#include "app/dynamics/widgets/follow_user_model.h"

namespace {

constexpr int kFans = 10000;
constexpr int kPage = 10;

QList<UserInfoListDetailEntity> fans()
{
    QList<UserInfoListDetailEntity> out;
    out.reserve(kFans);
    for (int i = 0; i < kFans; ++i) {
        UserInfoListDetailEntity user;
        user.userId = QString::number(100000 + i);
        user.nickname = QStringLiteral("粉丝用户%1号").arg(i);
        user.sign = i % 3 == 0 ? QString() : QStringLiteral("这是第%1位粉丝的个性签名，写得有点长").arg(i);
        user.isSub = i % 4 == 0 ? QStringLiteral("1") : QStringLiteral("0");
        out << user;
    }
    return out;
}

struct Run {
    double totalMs = 0;
    double maxMs = 0;
    int steps = 0;
    double mean() const { return steps ? totalMs / steps : 0; }
};

Run scrollToEnd(QAbstractScrollArea &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    Run run;
    QElapsedTimer timer;
    while (bar->value() < bar->maximum()) {
        timer.start();
        bar->setValue(std::min(bar->maximum(), bar->value() + view.viewport()->height()));
        view.viewport()->repaint();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        run.totalMs += ms;
        run.maxMs = std::max(run.maxMs, ms);
        ++run.steps;
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<UserInfoListDetailEntity> all = fans();

    // The list page: the view model's list grows a page at a time and the model follows it.
    FollowUserModel model;
    RefreshListView view;
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setUniformItemSizes(true);
    view.setItemDelegate(new FollowRowDelegate(FollowRowDelegate::Mode::list, &view));
    view.setModel(&model);
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (qsizetype loaded = kPage; loaded <= all.size(); loaded += kPage) {
        model.syncUsers(all.first(loaded));
        view.doItemsLayout();
    }
    const double fillMs = double(timer.nsecsElapsed()) / 1e6;
    const Run list = scrollToEnd(view);

    QStringList names;
    for (const UserInfoListDetailEntity &user : all)
        names << user.nickname;
    QStringListModel plainModel;
    QListView plain;
    plain.setVerticalScrollMode(QListView::ScrollPerPixel);
    plain.setUniformItemSizes(true);
    plain.setModel(&plainModel);
    plain.resize(400, 800);
    plain.show();
    QApplication::processEvents();
    timer.start();
    for (qsizetype loaded = kPage; loaded <= names.size(); loaded += kPage) {
        const int row = plainModel.rowCount();
        plainModel.insertRows(row, kPage);
        for (int i = 0; i < kPage; ++i)
            plainModel.setData(plainModel.index(row + i), names.at(row + i));
        plain.doItemsLayout();
    }
    const double plainFillMs = double(timer.nsecsElapsed()) / 1e6;
    const Run baseline = scrollToEnd(plain);

    std::printf("follow list of %d fans, pages of %d (400 x 800):\n", kFans, kPage);
    std::printf("  filling page by page: list %.1f ms, QListView %.1f ms, ratio %.1f\n", fillMs, plainFillMs,
                plainFillMs > 0 ? fillMs / plainFillMs : 0.0);
    std::printf("  scrolling to the end: list %d steps, mean %.2f ms, slowest %.2f ms\n", list.steps,
                list.mean(), list.maxMs);
    std::printf("                        QListView %d steps, mean %.2f ms, slowest %.2f ms\n", baseline.steps,
                baseline.mean(), baseline.maxMs);
    std::printf("  ratio of the scroll means %.1f\n",
                baseline.mean() > 0 ? list.mean() / baseline.mean() : 0.0);
    return 0;
}
