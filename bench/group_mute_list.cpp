// The mute page of a group of 2,000 members of whom 1,000 are muted (offscreen, 400 by 800): a member-list
// reply handled by the group cache until the page shows its first rows painted, then a scroll to the last
// row painted; against a plain QListView over a QStringListModel given the same 1,000 names, the same
// repaints and the same scroll. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <map>

#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/group_admin_widgets.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/set_group_prohibit_msg.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kMembers = 2000;
const QString kGroup = QStringLiteral("g1");

QString muteMemberListText()
{
    static const QString text = [] {
        const char *names[] = {"张伟", "王芳", "amy", "Bob", "李娜", "carol", "刘洋", "Dave"};
        Json list = Json::array();
        for (int i = 0; i < kMembers; ++i) {
            Json member = Json::object();
            member["user_uid"] = "u" + std::to_string(100000 + i);
            member["g_id"] = kGroup.toStdString();
            member["nickname"] = std::string(names[i % 8]) + std::to_string(i);
            member["userAvatarFileName"] = "";
            member["isAdmin"] = i == 0 ? "1" : "0";
            member["prohibitMsg"] = i % 2 == 1 ? "1" : "2";
            member["msgTimeEnd"] = 0;
            list.push_back(member);
        }
        return json_util::dump(list);
    }();
    return text;
}

QStringList mutedNames()
{
    QStringList out;
    const std::optional<Json> parsed = json_util::parse(muteMemberListText());
    for (const Json &member : *parsed) {
        if (json_util::text(member, "prohibitMsg") == QLatin1String("1"))
            out << json_util::text(member, "nickname");
    }
    return out;
}

std::map<std::string, double> g_nsPerRun;

// The posted layout work (the page's card sizing, the view's item layout and scroll range) runs, then the
// visible rows are painted.
void repaintView(QListView *view)
{
    QApplication::processEvents();
    view->viewport()->repaint();
}

void mutePage(benchmark::State &state)
{
    GroupVm &vm = GroupVm::instance();
    SetGroupProhibitMsg page{QVariant(kGroup)};
    page.resize(400, 800);
    page.show();
    QApplication::processEvents();
    const QString text = muteMemberListText();
    for (auto _ : state) {
        state.PauseTiming();
        // Back to an empty member list on screen, outside the measured part.
        vm.applyMemberListReply(kGroup, QStringLiteral("[]"));
        emit vm.changed();
        QApplication::processEvents();
        state.ResumeTiming();
        if (!vm.applyMemberListReply(kGroup, text)) {
            state.SkipWithError("the reply was not applied");
            break;
        }
        emit vm.changed();
        QListView *view = page.muteView();
        repaintView(view);
        view->scrollToBottom();
        repaintView(view);
        if (page.muteModel()->rowCount() != kMembers / 2 || view->verticalScrollBar()->value() == 0) {
            std::printf("rows %d, scrolled to %d, view %dx%d\n", page.muteModel()->rowCount(),
                        view->verticalScrollBar()->value(), view->width(), view->height());
            state.SkipWithError("the rows did not arrive or did not scroll");
            break;
        }
    }
    state.counters["rows"] = kMembers / 2;
}

void plainListView(benchmark::State &state)
{
    const QStringList names = mutedNames();
    QListView view;
    view.setUniformItemSizes(true);
    QStringListModel model;
    view.setModel(&model);
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        model.setStringList({});
        QApplication::processEvents();
        state.ResumeTiming();
        model.setStringList(names);
        repaintView(&view);
        view.scrollToBottom();
        repaintView(&view);
        if (model.rowCount() != kMembers / 2 || view.verticalScrollBar()->value() == 0) {
            state.SkipWithError("the rows did not arrive or did not scroll");
            break;
        }
    }
    state.counters["rows"] = kMembers / 2;
}

BENCHMARK(mutePage)->Unit(benchmark::kMillisecond);
BENCHMARK(plainListView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The group is open in the group chat with its record known, as when the page is reached from there.
    GroupVm::instance().applyOpenGroupMembers(kGroup, {});
    Json record = Json::object();
    record["g_id"] = kGroup.toStdString();
    record["g_name"] = "Big";
    record["g_owner_user_uid"] = "u100000";
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(GroupInfoEntity::read(record));
    if (!group_admin::isOpenGroup(kGroup)) {
        std::printf("the group is not open: nothing to measure\n");
        return 1;
    }
    TimePerRunReporter reporter(g_nsPerRun, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto page = g_nsPerRun.find("mutePage");
    const auto plain = g_nsPerRun.find("plainListView");
    if (page != g_nsPerRun.end() && plain != g_nsPerRun.end()) {
        std::printf(
            "mute list of %d muted in %d members: page %.2f ms, plain list view %.2f ms, ratio %.2f\n",
            kMembers / 2, kMembers, page->second / 1e6, plain->second / 1e6, page->second / plain->second);
    }
    return 0;
}
