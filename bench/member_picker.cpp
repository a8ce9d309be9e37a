// The group member picker with 2,000 members (mixed scripts), offscreen at 400x800, as the user meets it: the
// member list's reply goes into the shown rows, the list scrolls to its end a page per step with a paint
// each, and one tick is made and painted. Baseline: a plain QListView over a QStringListModel of the same
// names, filled, scrolled and painted the same way. Prints both times and their ratio, and the slowest single
// step (a step over 16 ms is a fault).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "app/app_init_config.h"
#include "app/app_wiring.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/contact/widget/friends_cell.h"
#include "bench/support/paired_runs.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"

namespace {

// The service's member list, the names, the wait for the reply and the index of the ticked row
// follow from this count. The group itself holds one more, the signed-in user "me", while
// memberPicker waits for exactly this many rows.
constexpr int kMembers = 2000;
const QString kGroup = QStringLiteral("g1");

QStringList memberNames()
{
    // Built on the first call and shared afterwards, so the picker's members and the plain list's
    // rows carry the same names. The fixed seed, with % in place of a library distribution, gives
    // the same sequence on each run.
    static const QStringList names = [] {
        const char *han[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强", "周杰", "吴昊"};
        const char *latin[] = {"amy",   "Bob",   "carol", "Dave", "eve",
                               "Frank", "grace", "Heidi", "ivan", "Judy"};
        const char *other[] = {"007", "#tag", "😀 smile", "9lives"};
        std::mt19937 random(7);
        QStringList out;
        for (int i = 0; i < kMembers; ++i) {
            // Kinds 0 to 4 draw a Han name, 5 to 8 a Latin one and 9 one of the others, so about
            // 50, 40 and 10 percent. The row number at the end keeps repeated names apart: "amy"
            // drawn for rows 3 and 8 gives "amy3" and "amy8".
            const int kind = int(random() % 10);
            const char *name = kind < 5   ? han[random() % 10]
                               : kind < 9 ? latin[random() % 10]
                                          : other[random() % 4];
            out.append(QString::fromUtf8(name) + QString::number(i));
        }
        return out;
    }();
    return names;
}

// The highest scroll paint or tick so far, in milliseconds, and the figure that main's exit code
// depends on. These four maxima are not reset between iterations.
double g_slowestStepMs = 0;
double g_slowestReplyMs = 0;
double g_slowestScrollStepMs = 0;
double g_slowestTickMs = 0;

// Scrolls `view` to its end a page per step, painting each step into `canvas`; answers the slowest step.
double scrollToEnd(QAbstractItemView *view, QImage &canvas)
{
    double slowest = 0;
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(0);
    QElapsedTimer step;
    while (true) {
        step.start();
        // Painted before the end is tested, so the last page is drawn too. With a maximum of 1500
        // and a page step of 700 the paints fall at 0, 700, 1400 and 1500, because setValue clamps
        // to the maximum; a list that fits its view gets one paint.
        view->viewport()->render(&canvas);
        slowest = std::max(slowest, step.nsecsElapsed() / 1e6);
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
    }
    return slowest;
}

// Sets up the signed-in app against a local service and shows a window with a navigator for
// memberPicker to push pages on. It holds a widget, so it must be built after QApplication and
// destroyed before it.
class PickerBench {
public:
    PickerBench()
    {
        // The service starts before its addresses are read, and both variables are set before the
        // wiring and initDio, so they are in place for whatever reads them during set-up.
        m_dev.start();
        qputenv("TELVI_API_BASE_URL", m_dev.baseUrl().toUtf8());
        qputenv("TELVI_IM_ENDPOINT", m_dev.imEndpoint().toUtf8());
        app_wiring::install();
        SpUtil::resetForTest(m_home.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
        AppInitConfig::instance().initDio();
        // The same uid owns the group and is its first member below, so the picker is opened by
        // someone who belongs to the group.
        Json me{{"user_uid", "me"}, {"nickname", "Me"}, {"token", "tok-me"}};
        UserInfoVm::instance().updateUserInfo(*AuthedInfo::fromJson(me));
        GroupEndpoints &groups = GroupEndpoints::of(m_dev);
        groups.addGroup(kGroup, Json{{"g_owner_user_uid", "me"}});
        groups.addMember(kGroup, QStringLiteral("me"), QStringLiteral("Me"));
        const QStringList names = memberNames();
        for (int i = 0; i < kMembers; ++i)
            groups.addMember(kGroup, QStringLiteral("u%1").arg(i), names.at(i));
        Navigator::setTransitionDurationMs(0);
        m_window.resize(400, 800);
        m_nav = new Navigator(&m_window);
        m_nav->setGeometry(m_window.rect());
        m_window.show();
        // The sign-in's own reactions (the clear sequence of an account change among them) settle first.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    Navigator *nav() const { return m_nav; }

private:
    // Members are destroyed from the last to the first: the window goes before the service, and
    // the temporary directory with the preferences file goes last.
    QTemporaryDir m_home;
    DevService m_dev;
    QWidget m_window;
    Navigator *m_nav = nullptr;
};

// Borrowed from main, which sets it before the runs start; benchmark functions receive only their
// State, so the fixture reaches them this way.
PickerBench *g_bench = nullptr;

void plainListView(benchmark::State &state)
{
    const QStringList names = memberNames();
    QListView view;
    view.resize(400, 800 - 100);
    view.setUniformItemSizes(true);
    view.show();
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Made inside the timed loop, so that filling the list counts, as it does for the picker.
        QStringListModel model(names);
        view.setModel(&model);
        // setModel only schedules the layout. Doing it now gives the scroll bar its range before
        // scrollToEnd reads the maximum.
        view.doItemsLayout();
        scrollToEnd(&view, canvas);
        model.setData(model.index(kMembers / 2), names.at(kMembers / 2) + QStringLiteral(" ✓"));
        view.viewport()->render(&canvas, QPoint(), QRegion(view.visualRect(model.index(kMembers / 2))));
        // The model is local to the iteration and the view outlives it, so the view lets go of it
        // first.
        view.setModel(nullptr);
    }
}

void memberPicker(benchmark::State &state)
{
    for (auto _ : state) {
        // Building and pushing the page stay outside both the benchmark's time and the reply
        // timer.
        state.PauseTiming();
        auto *page =
            new MemberGroup(QVariant::fromValue(MemberGroupArguments{MemberGroupArguments::mention, kGroup}));
        g_bench->nav()->pushPage(page, Navigator::Transition::none);
        state.ResumeTiming();
        QElapsedTimer reply;
        reply.start();
        // From the request to the rows on screen: the reply, the rows and their first paint.
        while (!page->ownsRows() || page->list()->cellModel()->rowCount() != kMembers)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Kept out of g_slowestStepMs: a reply of 40 ms is printed but does not change the exit
        // code, while a scroll paint of 17 ms does.
        g_slowestReplyMs = std::max(g_slowestReplyMs, reply.nsecsElapsed() / 1e6);
        FriendsCellList *list = page->list();
        QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        g_slowestScrollStepMs = std::max(g_slowestScrollStepMs, scrollToEnd(list, canvas));
        g_slowestStepMs = std::max(g_slowestStepMs, g_slowestScrollStepMs);
        QElapsedTimer tick;
        tick.start();
        const QList<SearchUserRecord> &rows = SearchUserVm::instance().userList();
        // Checked before at(kMembers - 1) below, which needs that many records in the shared list.
        if (rows.size() != kMembers) {
            std::printf("rows %d, shown %d\n", int(rows.size()), list->cellModel()->rowCount());
            state.SkipWithError("the model does not hold the members");
            break;
        }
        // scrollToEnd has left the last row in view, so its rectangle lies within the viewport.
        // The uid is copied because `rows` refers to the list of the very model that is about to
        // change.
        const QString uid = rows.at(kMembers - 1)->fakeUid;
        SearchUserVm::instance().setSelectStatus(uid, true);
        list->viewport()->render(&canvas, QPoint(),
                                 QRegion(list->visualRect(list->cellModel()->index(kMembers - 1))));
        g_slowestTickMs = std::max(g_slowestTickMs, tick.nsecsElapsed() / 1e6);
        g_slowestStepMs = std::max(g_slowestStepMs, g_slowestTickMs);
        // Reads the shown row and not the shared record, which proves that the change travelled
        // from SearchUserVm to the list's own model.
        if (!list->cellModel()->cellAt(kMembers - 1).isSelected) {
            state.SkipWithError("the tick does not show");
            break;
        }
        state.PauseTiming();
        g_bench->nav()->removeRoute(page);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// runPaired in main looks these benchmarks up by function name, so a rename must be made in both
// places.
BENCHMARK(plainListView)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(memberPicker)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before QApplication exists, so that paths derived from the home directory lead into the
    // temporary one; the platform choice below is likewise read when the application is
    // constructed.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PickerBench bench;
    g_bench = &bench;
    const auto runs = runPaired(argc, argv, "plainListView", "memberPicker");
    if (!runs)
        return 1;
    std::printf(
        "%d members, reply to rows, scroll to the end a page per step, one tick: picker %.1f ms, plain "
        "QListView %.1f ms, ratio %.1f; slowest picker step %.2f ms%s\n",
        kMembers, runs->measuredNs / 1e6, runs->baselineNs / 1e6, runs->ratio(), g_slowestStepMs,
        g_slowestStepMs > 16 ? " (OVER 16 ms: a fault)" : "");
    std::printf(
        "  slowest reply into rows %.1f ms (network and decoding included), slowest scroll step %.2f ms, "
        "slowest tick %.2f ms\n",
        g_slowestReplyMs, g_slowestScrollStepMs, g_slowestTickMs);
    // Exit codes: 0 when each step kept within 16 ms, 1 above when the paired run gave no result,
    // 2 when a step went over. Exactly 16 ms still passes.
    return g_slowestStepMs > 16 ? 2 : 0;
}
