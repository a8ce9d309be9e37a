// The chat message list over a 100,000-message conversation, one run:
// - a one-viewport scroll step (scroll and repaint) at the newest, middle and oldest rows, into rows not
//   shown before, against a plain QListView over a QStringListModel of the same texts doing the same step;
// - one older page of 20 messages arriving (the store's merge, the model's insert and the view keeping the
//   rows on screen where they are), against inserting 20 records at the front of a std::vector of 100,000;
// - memory: the process's resident size with the store filled, then while the list is scrolled end to end
//   through all 100,000 messages one viewport at a time (peak), the row layouts the list holds then, and
//   what closing the list leaves (goal: the peak stays under 150 MB);
// - the same conversation read as the client reads it, in a process of its own: service pages of 20 pulled at
//   the top of an open list from the newest message to the oldest (the store keeps a bounded window), with
//   the resident size at the newest page, after all and once the list is closed and the store let go of it.
// Prints each figure with its baseline and the ratio. `--unbounded-layouts` lifts the bound of the layout
// cache, to show what the scroll-through costs when every row's layout is kept.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "app/generated/toolkit_locale.h"
#include "app/http/base_response.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/list/chat_message_list.h"
#include "app/views/chat/list/chat_message_list_model.h"
#include "app/views/chat/list/chat_message_list_view.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "l10n/s.h"

namespace {

constexpr int kMessages = 100'000;
constexpr int kSteps = 20;
constexpr int kPages = 20;
constexpr int kPageSize = 20;
constexpr double kPeakGoalMiB = 150;
const QString kPeer = QStringLiteral("bench-peer");

// A field of /proc/self/status in MiB: "VmRSS" (resident now) or "VmHWM" (the peak so far); -1 where the
// system does not tell.
double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

ChatRecord message(int n)
{
    static const QString texts[] = {
        QStringLiteral("好的"),
        QStringLiteral("今天下午三点开会，记得带上电脑 and the slides 😀"),
        QStringLiteral("这是一段比较长的消息，用来让这一行比别的行更高一些。它会折成好几行，"
                       "因为一个气泡最多只有屏幕宽度的三分之二那么宽。Long enough to wrap."),
        QStringLiteral("ok"),
    };
    ChatRecord r;
    r.fingerPrintOfProtocal = QStringLiteral("b-%1").arg(n);
    r.date = 1'700'000'000'000LL + qint64(n) * 1000;
    r.id = n + 10'000'000;
    r.senderId = n % 3 == 0 ? QStringLiteral("me") : kPeer;
    r.senderDisplayName = QStringLiteral("小李");
    r.msgType = 0;
    r.chatType = 0;
    r.text = QStringLiteral("#%1 ").arg(n) + texts[std::size_t((n % 7 + 7) % 7 % 4)];
    r.time = QStringLiteral("2026-12-15 09:30");
    return r;
}

ChatRowEnv benchEnv()
{
    ChatRowEnv env;
    env.font = QApplication::font();
    env.selfId = QStringLiteral("me");
    env.fileExists = [](const QString &) { return false; };
    return env;
}

// Milliseconds per one-viewport step of `bar`, `steps` times in direction `sign`, each painted at once.
double stepTime(QAbstractScrollArea *area, int sign)
{
    QScrollBar *bar = area->verticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSteps; ++i) {
        bar->setValue(bar->value() + sign * bar->pageStep());
        area->viewport()->repaint();
    }
    return timer.nsecsElapsed() / 1e6 / kSteps;
}

void runOne(QApplication &app, QAbstractScrollArea *area, qreal fromValue)
{
    area->verticalScrollBar()->setValue(int(fromValue));
    area->viewport()->repaint();
    app.processEvents();
}

// The conversation as the client gets it: service pages of 20, from the newest to the oldest, each pulled
// at the top of an open list that shows the rows it brought. Runs in a process of its own (this program with
// --read-through), on a heap nothing else has grown. Answers whether the pages reached the first message.
bool readThroughPages(QApplication &app, ChatVM &vm)
{
    // The same conversation as the client gets it: service pages of 20, from the newest to the oldest,
    // each pulled at the top of an open list that shows the rows it brought.
    app.processEvents();
    const double emptyMiB = statusMiB("VmRSS");
    vm.clearMessageList(kPeer, 0, false);
    vm.setTargetId(kPeer, 0);
    int servedOldest = kMessages + 1;
    vm.setHistoryLoader([&servedOldest](QString, int, QString, int queryStatus) -> QCoro::Task<BaseResponse> {
        // The service's answer to "older than the oldest held" (and to the first page: the newest).
        Json records = Json::array();
        const int from = queryStatus == 2 ? servedOldest - 1 : kMessages;
        for (int n = from; n >= 1 && n > from - kPageSize; --n)
            records.push_back(message(n).toJson());
        if (!records.empty())
            servedOldest = from - int(records.size()) + 1;
        BaseResponse reply(10000, QStringLiteral("ok"));
        reply.data = Json{{"records", records}};
        co_return reply;
    });
    auto reader = std::make_unique<ChatMessageList>(kPeer, 0);
    reader->delegate()->setEnvironment([](const QFont &, qreal) { return benchEnv(); });
    reader->delegate()->setImageSource([](const chat_rows::Element &, const QSize &) { return QImage(); });
    reader->resize(480, 720);
    reader->show();
    auto first = vm.getMessageList(QString(), 2);
    app.processEvents();
    const double pagedOpenMiB = statusMiB("VmRSS");
    int pagesRead = 1;
    std::size_t mostRecords = 0;
    while (!vm.historyWindow(kPeer, 0)->reachedOldest) {
        auto next = vm.loadHistoryPage(2);
        reader->jumpTo(0);
        reader->view()->viewport()->repaint();
        mostRecords = std::max(mostRecords, vm.messageList(kPeer, 0)->size());
        ++pagesRead;
    }
    app.processEvents();
    const double pagedEndMiB = statusMiB("VmRSS");
    const bool readToFirst = servedOldest == 1;
    reader.reset();
    vm.releaseMessageList(kPeer, 0);
    app.processEvents();
    const double pagedClosedMiB = statusMiB("VmRSS");
    std::printf("read through service pages: %d pages (%s), at most %zu records held; resident %.1f MiB "
                "before the first list was shown, %.1f at the newest page, %.1f after all (goal: at most "
                "%.0f: %s), %.1f closed "
                "(%+.1f from before the first list)\n",
                pagesRead, readToFirst ? "back to the first message" : "did NOT reach the first message",
                mostRecords, emptyMiB, pagedOpenMiB, pagedEndMiB, kPeakGoalMiB,
                pagedEndMiB <= kPeakGoalMiB ? "met" : "MISSED", pagedClosedMiB, pagedClosedMiB - emptyMiB);
    vm.setHistoryLoader({});
    return readToFirst;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});

    ChatVM &vm = ChatVM::instance();
    if (QCoreApplication::arguments().contains(QStringLiteral("--read-through")))
        return readThroughPages(app, vm) ? 0 : 1;
    // The read-through in a fresh process, so neither part measures on what the other left.
    QProcess readThrough;
    readThrough.setProcessChannelMode(QProcess::ForwardedChannels);
    readThrough.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-through")});
    const bool readToFirst = readThrough.waitForFinished(30 * 60 * 1000) &&
                             readThrough.exitStatus() == QProcess::NormalExit && readThrough.exitCode() == 0;

    // From here on the list kit over a store of all 100,000 records, filled directly: the window is
    // widened to hold them and the pages below.
    vm.setWindowCapacity(kMessages + kPages * kPageSize);
    vm.clearMessageList(kPeer, 0, false);
    vm.setTargetId(kPeer, 0);
    QStringList texts;
    texts.reserve(kMessages);
    for (int n = 1; n <= kMessages; ++n) {
        ChatRecord r = message(n);
        texts.push_back(*r.text);
        vm.addMessage(std::move(r), kPeer, 0);
    }

    const double storeMiB = statusMiB("VmRSS");
    auto owned = std::make_unique<ChatMessageList>(kPeer, 0);
    ChatMessageList &list = *owned;
    list.delegate()->setEnvironment([](const QFont &, qreal) { return benchEnv(); });
    list.delegate()->setImageSource([](const chat_rows::Element &, const QSize &) { return QImage(); });
    if (QCoreApplication::arguments().contains(QStringLiteral("--unbounded-layouts")))
        list.delegate()->setLayoutCacheCapacity(std::numeric_limits<int>::max());
    list.resize(480, 720);
    list.show();
    app.processEvents();

    // End to end: from the oldest row down to the newest, one viewport a step, every step painted.
    {
        QScrollBar *bar = list.view()->verticalScrollBar();
        const double openMiB = statusMiB("VmRSS");
        const int builtBefore = list.delegate()->layoutsBuilt();
        list.jumpTo(list.maxExtent());
        list.view()->viewport()->repaint();
        int steps = 0;
        int mostHeld = 0;
        QElapsedTimer timer;
        timer.start();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            list.view()->viewport()->repaint();
            mostHeld = std::max(mostHeld, list.delegate()->cachedLayouts());
            ++steps;
        }
        app.processEvents();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double peakMiB = statusMiB("VmHWM");
        std::printf("memory: store of %d messages %.1f MiB resident, list open at the newest row %.1f MiB\n",
                    kMessages, storeMiB, openMiB);
        std::printf(
            "scrolled end to end: %d steps in %.1f s, %d row layouts built, at most %d held (bound %d); "
            "peak %.1f MiB, now %.1f MiB (goal: peak under %.0f MiB: %s)\n",
            steps, seconds, list.delegate()->layoutsBuilt() - builtBefore, mostHeld,
            list.delegate()->layoutCacheCapacity(), peakMiB, statusMiB("VmRSS"), kPeakGoalMiB,
            peakMiB >= 0 && peakMiB < kPeakGoalMiB ? "met" : "MISSED");
    }

    // The baselines go before the list is closed, so what the closing leaves is the list's alone.
    auto plainModel = std::make_unique<QStringListModel>(texts);
    auto plainList = std::make_unique<QListView>();
    QListView &plain = *plainList;
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setModel(plainModel.get());
    plain.resize(480, 720);
    plain.show();
    app.processEvents();

    struct Place {
        const char *name;
        double fraction; // of the scroll range, from the top
        int sign;        // the direction the steps go, into rows not shown yet
    };
    const Place places[] = {{"newest", 1.0, -1}, {"middle", 0.5, -1}, {"oldest", 0.0, +1}};
    std::printf("messages: %d, viewport 480 x 720, %d one-viewport steps per place\n", kMessages, kSteps);
    const int builtBefore = list.delegate()->layoutsBuilt();
    for (const Place &place : places) {
        QAbstractScrollArea *ours = list.view();
        runOne(app, ours, ours->verticalScrollBar()->maximum() * place.fraction);
        const double oursMs = stepTime(ours, place.sign);
        runOne(app, &plain, plain.verticalScrollBar()->maximum() * place.fraction);
        const double plainMs = stepTime(&plain, place.sign);
        std::printf("scroll step at the %-6s: %7.3f ms  (plain QListView %7.3f ms, ratio %.2f)\n", place.name,
                    oursMs, plainMs, oursMs / plainMs);
    }
    std::printf("row layouts built for all of it: %d (of %d rows)\n",
                list.delegate()->layoutsBuilt() - builtBefore, kMessages);

    // Older pages while reading in the middle: the rows on screen must not move.
    ChatMessageListView *view = list.listView();
    list.jumpTo(list.maxExtent() / 2);
    auto onScreen = [&] {
        std::map<quint64, int> tops;
        for (int row = view->firstVisibleRow(); row >= 0 && row <= view->lastVisibleRow(); ++row)
            tops[list.model()->keyAt(row)] = view->visualRect(view->model()->index(row, 0)).top();
        return tops;
    };
    const std::map<quint64, int> before = onScreen();
    int oldest = 1;
    double pageMs = 0;
    bool kept = true;
    for (int page = 0; page < kPages; ++page) {
        const int first = oldest - kPageSize;
        Json records = Json::array();
        for (int n = oldest - 1; n >= first; --n)
            records.push_back(message(n).toJson());
        BaseResponse reply(10000, QStringLiteral("ok"));
        reply.data = Json{{"records", records}};
        vm.setHistoryLoader(
            [reply](QString, int, QString, int) -> QCoro::Task<BaseResponse> { co_return reply; });
        const QString anchor = QStringLiteral("b-%1").arg(oldest);
        QElapsedTimer timer;
        timer.start();
        auto loading = vm.getMessageList(anchor, 2);
        pageMs += timer.nsecsElapsed() / 1e6;
        oldest = first;
        const std::map<quint64, int> now = onScreen();
        for (const auto &[key, top] : before)
            kept = kept && now.count(key) && now.at(key) == top;
    }
    pageMs /= kPages;

    std::vector<ChatRecord> flat;
    flat.reserve(kMessages + kPages * kPageSize);
    for (int n = 1; n <= kMessages; ++n)
        flat.push_back(message(n));
    double vectorMs = 0;
    for (int page = 0; page < kPages; ++page) {
        std::vector<ChatRecord> fresh;
        for (int i = 0; i < kPageSize; ++i)
            fresh.push_back(message(-page * kPageSize - i));
        QElapsedTimer timer;
        timer.start();
        flat.insert(flat.begin(), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
        vectorMs += timer.nsecsElapsed() / 1e6;
    }
    vectorMs /= kPages;
    std::printf(
        "older page of %d, position kept (%s): %7.3f ms  (std::vector<ChatRecord> front insert %7.3f ms, "
        "ratio %.2f)\n",
        kPageSize, kept ? "rows on screen did not move" : "ROWS MOVED", pageMs, vectorMs, pageMs / vectorMs);

    plainList.reset();
    plainModel.reset();
    texts = QStringList();
    std::vector<ChatRecord>().swap(flat);
    app.processEvents();
    const double beforeClosingMiB = statusMiB("VmRSS");

    // Closing the chat: the list and every layout it held go with it.
    const int held = list.delegate()->cachedLayouts();
    QPointer<ChatItemDelegate> delegate = list.delegate();
    owned.reset();
    app.processEvents();
    const double closedMiB = statusMiB("VmRSS");
    std::printf("closing the list: %d row layouts held before, delegate %s; resident %.1f MiB before closing "
                "(the baselines gone), %.1f after (%+.1f from the store filled before the list opened)\n",
                held, delegate ? "STILL ALIVE" : "gone with them", beforeClosingMiB, closedMiB,
                closedMiB - storeMiB);

    return kept && !delegate && readToFirst ? 0 : 1;
}
