// One keystroke in the contacts tab's search over 10,000 cached friends (the five-text filter, the rows with
// their letter headers, the model update) and one letter of the index bar (finding that letter's first
// row among 10,004), against the same filter over a plain std::vector of the five texts. Both again in the
// tab's list itself (offscreen, the height of a window): the keystroke with the list's layout of the new
// rows (rows of two heights, 91 with a letter header and 61 without), the letter with the scroll that puts
// the row at the top. Prints the times and their ratios: what the page's own rows cost on top of the bare
// filter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "app/provider/authed_info.h"
#include "app/utils/json_util.h"
#include "app/views/contact/contact.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/widget/friends_cell.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kSearchFriends = 10000;

// The friend cache's order: by letter, "#" last.
const QList<FriendRecord> &searchFriends()
{
    static const QList<FriendRecord> friends = [] {
        const char *han[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强", "周杰", "吴昊"};
        const char *latin[] = {"amy",   "Bob",   "carol", "Dave", "eve",
                               "Frank", "grace", "Heidi", "ivan", "Judy"};
        std::mt19937 random(7);
        QList<FriendRecord> out;
        for (int i = 0; i < kSearchFriends; ++i) {
            Json record = Json::object();
            record["user_uid"] = "u" + std::to_string(100000 + i);
            const bool isHan = random() % 2 == 0;
            record["nickname"] =
                std::string(isHan ? han[random() % 10] : latin[random() % 10]) + std::to_string(i);
            record["friendRemark"] = (i % 7 == 0) ? Json(std::string(latin[i % 10]) + "R") : Json("");
            record["phone"] = "138" + std::to_string(10000000 + i);
            record["accountNumber"] = "acc" + std::to_string(i);
            record["friendMobileNum"] =
                (i % 5 == 0) ? Json("139" + std::to_string(20000000 + i)) : Json(nullptr);
            record["userVip"] = "0";
            out << std::make_shared<AuthedInfo>(*AuthedInfo::fromJson(record));
        }
        std::stable_sort(out.begin(), out.end(), [](const FriendRecord &a, const FriendRecord &b) {
            const bool aHash = a->firstLetter == QLatin1String("#");
            const bool bHash = b->firstLetter == QLatin1String("#");
            return aHash != bHash ? bHash : a->firstLetter < b->firstLetter;
        });
        return out;
    }();
    return friends;
}

// What a user types, one keystroke per step (a phone number, then a name).
const QStringList &keystrokes()
{
    static const QStringList typed = {
        QStringLiteral("1"),     QStringLiteral("13"),     QStringLiteral("138"),     QStringLiteral("1381"),
        QStringLiteral("13810"), QStringLiteral("138100"), QStringLiteral("1381000"), QStringLiteral("a"),
        QStringLiteral("am"),    QStringLiteral("amy"),    QStringLiteral("amy1"),    QStringLiteral("张"),
        QStringLiteral("张伟"),  QStringLiteral("张伟12"), QStringLiteral("Acc99")};
    return typed;
}

using FiveTexts = std::array<QString, 5>;

std::vector<FiveTexts> plainTexts()
{
    std::vector<FiveTexts> out;
    for (const FriendRecord &r : searchFriends())
        out.push_back({r->friendRemark.value_or(QString()), r->nickname.value_or(QString()),
                       r->accountNumber.value_or(QString()), r->phone.value_or(QString()),
                       r->friendMobileNum.value_or(QString())});
    return out;
}

std::map<std::string, double> g_nsPerStep;

void plainVectorFilter(benchmark::State &state)
{
    const std::vector<FiveTexts> texts = plainTexts();
    qsizetype step = 0;
    for (auto _ : state) {
        const QString needle = keystrokes().at(step++ % keystrokes().size()).trimmed().toLower();
        std::vector<int> hits;
        for (int i = 0; i < int(texts.size()); ++i) {
            for (const QString &t : texts[size_t(i)]) {
                if (t.toLower().contains(needle)) {
                    hits.push_back(i);
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
}

void searchKeystroke(benchmark::State &state)
{
    FriendsCellListModel model;
    qsizetype step = 0;
    for (auto _ : state) {
        const QList<FriendRecord> hits =
            Contact::_searchFriends(searchFriends(), keystrokes().at(step++ % keystrokes().size()));
        model.setCells(FriendsCellListModel::fromFriends(hits));
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void letterJump(benchmark::State &state)
{
    FriendsCellListModel model;
    QList<FriendsCell> cells(Contact::kShortcutCount);
    cells << FriendsCellListModel::fromFriends(searchFriends());
    model.setCells(cells);
    const QStringList letters = {QStringLiteral("#"), QStringLiteral("Z"), QStringLiteral("W"),
                                 QStringLiteral("L")};
    qsizetype step = 0;
    for (auto _ : state) {
        const int row = Contact::firstRowOfLetter(model, letters.at(step++ % letters.size()));
        benchmark::DoNotOptimize(row);
    }
}

// The tab's list as the page shows it: in the list pane of a 720-high window.
FriendsCellList &shownList()
{
    static FriendsCellList *list = [] {
        auto *made = new FriendsCellList;
        made->setOnSelect([](const FriendsCell &, FriendsCellList::RestoreFocus) {});
        made->resize(330, 630);
        made->show();
        return made;
    }();
    return *list;
}

void searchKeystrokeInTheList(benchmark::State &state)
{
    FriendsCellList &list = shownList();
    qsizetype step = 0;
    for (auto _ : state) {
        const QList<FriendRecord> hits =
            Contact::_searchFriends(searchFriends(), keystrokes().at(step++ % keystrokes().size()));
        list.setCells(FriendsCellListModel::fromFriends(hits));
        // What the list does before it paints the new rows.
        list.doItemsLayout();
        benchmark::DoNotOptimize(list.verticalScrollBar()->maximum());
    }
}

void letterJumpInTheList(benchmark::State &state)
{
    FriendsCellList &list = shownList();
    QList<FriendsCell> cells(Contact::kShortcutCount);
    cells << FriendsCellListModel::fromFriends(searchFriends());
    list.setCells(cells);
    list.doItemsLayout();
    const QStringList letters = {QStringLiteral("#"), QStringLiteral("Z"), QStringLiteral("W"),
                                 QStringLiteral("L")};
    qsizetype step = 0;
    for (auto _ : state) {
        const int row = Contact::firstRowOfLetter(*list.cellModel(), letters.at(step++ % letters.size()));
        list.scrollRowToTop(row, std::chrono::milliseconds(0));
        benchmark::DoNotOptimize(list.verticalScrollBar()->value());
    }
}

BENCHMARK(plainVectorFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(letterJump)->Unit(benchmark::kMicrosecond);
BENCHMARK(searchKeystrokeInTheList)->Unit(benchmark::kMillisecond);
BENCHMARK(letterJumpInTheList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The list is a widget: drawn offscreen unless a platform is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    searchFriends(); // the records and their letters are built once, outside the measurements
    TimePerRunReporter reporter(g_nsPerStep, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_nsPerStep.find("plainVectorFilter");
    const auto keystroke = g_nsPerStep.find("searchKeystroke");
    const auto letter = g_nsPerStep.find("letterJump");
    if (plain != g_nsPerStep.end() && keystroke != g_nsPerStep.end() && letter != g_nsPerStep.end()) {
        std::printf("%d friends: plain vector filter %.3f ms, keystroke (filter + rows + model) %.3f ms, "
                    "ratio %.2f; letter jump %.1f us (%.4f of the plain filter)\n",
                    kSearchFriends, plain->second / 1e6, keystroke->second / 1e6,
                    keystroke->second / plain->second, letter->second / 1e3, letter->second / plain->second);
    }
    const auto inList = g_nsPerStep.find("searchKeystrokeInTheList");
    const auto jumpInList = g_nsPerStep.find("letterJumpInTheList");
    if (plain != g_nsPerStep.end() && inList != g_nsPerStep.end() && jumpInList != g_nsPerStep.end()) {
        std::printf("in the tab's list: keystroke with the list's layout %.3f ms (ratio %.2f to the plain "
                    "filter), letter jump with the scroll %.1f us (%.4f of the plain filter)\n",
                    inList->second / 1e6, inList->second / plain->second, jumpInList->second / 1e3,
                    jumpInList->second / plain->second);
    }
    return 0;
}
