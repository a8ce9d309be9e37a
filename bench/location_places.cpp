// The nearby places of the location picker. First, 1,000 replies of 20 places each read into
// LocationEntity records (parse, then every entry through LocationVm::_readPlace) against parsing the same
// texts alone with ordered_json::parse. Then 200 pages of 20 places appended, one page at a time, into the
// picker's place model shown in its list (400 x 800, painted after each page) against a plain QListView
// over a QStringListModel of the same names, and the place model with its row painter in a plain QListView
// to tell the rows' share from the shared list view's. One run; prints the times and their ratios.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/components/list/refresh_list_view.h"
#include "app/views/chat/place_list_model.h"
#include "app/views/chat/place_row_delegate.h"
#include "app/views/chat/vm/location_vm.h"
#include "devservice/map_places.h"

namespace {

constexpr int kReplies = 1000;
// The baseline loop at the end reads this many records from a page by index, so a page that came
// out shorter would be read past its end.
constexpr int kPlacesPerReply = 20;
// Must not exceed kReplies: the list runs take their pages from the first 200 of the 1,000 replies
// read.
constexpr int kPages = 200;
constexpr int kRounds = 3;
constexpr QSize kView(400, 800);

std::vector<std::string> replyTexts()
{
    std::vector<std::string> texts;
    texts.reserve(kReplies);
    for (int i = 0; i < kReplies; ++i) {
        // The point moves 0.0001 degrees per reply, from 116.3, 39.9 to 116.3999, 39.8001 at the
        // last one, so the requests differ.
        const Json generated = MapPlaces::generated(116.3 + i * 0.0001, 39.9 - i * 0.0001);
        Json pois = Json::array();
        // Reply i starts at entry i and wraps round, which fills 20 places even from a shorter
        // list. With 15 entries, reply 14 would take entry 14, then 0 to 14, then 0 to 3. The list
        // must not be empty, as the index is taken modulo its size.
        for (int p = 0; p < kPlacesPerReply; ++p)
            pois.push_back(generated[size_t((i + p) % generated.size())]);
        texts.push_back(Json{{"status", "1"}, {"count", "45"}, {"info", "OK"}, {"pois", pois}}.dump());
    }
    return texts;
}

double msSince(const QElapsedTimer &timer)
{
    // Taken from nanoseconds because elapsed() gives whole milliseconds only.
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while being constructed. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::vector<std::string> texts = replyTexts();
    double bestRead = std::numeric_limits<double>::max();
    double bestParse = std::numeric_limits<double>::max();
    // Declared outside the rounds because the records of the last round feed the list runs below.
    std::vector<std::vector<LocationEntity>> pages;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Summing the sizes gives the parse loop a result that is used, and the check after the
        // second loop compares it with 20,000.
        size_t parsed = 0;
        for (const std::string &text : texts)
            parsed += Json::parse(text)["pois"].size();
        bestParse = std::min(bestParse, msSince(timer));

        // Cleared before the restart, so freeing the previous round's records is not timed.
        pages.clear();
        timer.restart();
        for (const std::string &text : texts) {
            // Parsed again inside the timed loop: the read time includes the parse, so the ratio
            // shows what the records add to it.
            const Json reply = Json::parse(text);
            std::vector<LocationEntity> page;
            page.reserve(kPlacesPerReply);
            for (const Json &poi : reply["pois"]) {
                if (std::optional<LocationEntity> place = LocationVm::_readPlace(poi))
                    page.push_back(std::move(*place));
            }
            pages.push_back(std::move(page));
        }
        bestRead = std::min(bestRead, msSince(timer));
        if (parsed != size_t(kReplies * kPlacesPerReply) || pages.back().size() != size_t(kPlacesPerReply)) {
            std::fprintf(stderr, "the replies did not read as expected\n");
            return 1;
        }
    }
    std::printf("read %d replies of %d places: %.2f ms  (ordered_json::parse alone %.2f ms, ratio %.2f)\n",
                kReplies, kPlacesPerReply, bestRead, bestParse, bestRead / bestParse);

    double bestList = std::numeric_limits<double>::max();
    double bestPlain = std::numeric_limits<double>::max();
    double bestPlainView = std::numeric_limits<double>::max();
    // Each block builds its own empty model and view. The model is declared first so that the
    // view, destroyed in reverse order, goes before the model it shows.
    for (int round = 0; round < kRounds; ++round) {
        {
            PlaceListModel model;
            RefreshListView view;
            // setItemDelegate does not take ownership; the view frees the delegate as its QObject
            // parent.
            view.setItemDelegate(new PlaceRowDelegate(&view));
            view.setUniformItemSizes(true);
            view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            view.setRefreshEnabled(false);
            view.setLoadMoreEnabled(false);
            view.setModel(&model);
            view.resize(kView);
            view.show();
            // Handles the events of showing the view before the clock starts, so the first page
            // does not pay for them.
            app.processEvents();
            QElapsedTimer timer;
            timer.start();
            for (int p = 0; p < kPages; ++p) {
                model.append(pages[size_t(p)]);
                // repaint() paints at once. With update(), the requests would be merged and the
                // 200 pages could share a single paint.
                view.viewport()->repaint();
            }
            bestList = std::min(bestList, msSince(timer));
            if (model.size() != kPages * kPlacesPerReply) {
                std::fprintf(stderr, "the place model holds %d rows\n", model.size());
                return 1;
            }
        }
        {
            // Where the time goes: the place model and its row painter without the shared list view.
            PlaceListModel model;
            QListView view;
            view.setItemDelegate(new PlaceRowDelegate(&view));
            view.setUniformItemSizes(true);
            view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            view.setModel(&model);
            view.resize(kView);
            view.show();
            app.processEvents();
            QElapsedTimer timer;
            timer.start();
            for (int p = 0; p < kPages; ++p) {
                model.append(pages[size_t(p)]);
                view.viewport()->repaint();
            }
            bestPlainView = std::min(bestPlainView, msSince(timer));
        }
        {
            QStringListModel model;
            QListView view;
            view.setUniformItemSizes(true);
            view.setModel(&model);
            view.resize(kView);
            view.show();
            app.processEvents();
            QElapsedTimer timer;
            timer.start();
            for (int p = 0; p < kPages; ++p) {
                // The old row count is the first new row: page 3 starts at row 60.
                const int at = model.rowCount();
                // The rows arrive empty and are then filled one by one, so a page costs one
                // insertion and 20 setData calls.
                model.insertRows(at, kPlacesPerReply);
                for (int i = 0; i < kPlacesPerReply; ++i)
                    model.setData(model.index(at + i), pages[size_t(p)][size_t(i)].locationName);
                view.viewport()->repaint();
            }
            bestPlain = std::min(bestPlain, msSince(timer));
        }
    }
    // Both list ratios divide by the same QStringListModel time, so they can be compared directly.
    std::printf("append %d pages into the place list at %dx%d: %.2f ms  (QListView over QStringListModel "
                "%.2f ms, ratio %.2f)\n",
                kPages, kView.width(), kView.height(), bestList, bestPlain, bestList / bestPlain);
    std::printf("  the same model and rows in a plain QListView: %.2f ms  (ratio %.2f): the rest is the list "
                "view's own\n",
                bestPlainView, bestPlainView / bestPlain);
    return 0;
}
