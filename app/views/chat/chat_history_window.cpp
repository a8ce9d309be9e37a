/*
 * Moves the two ends of a loaded history as pages arrive, and orders records newest first. The
 * ends are read from a page's first and last record, so a page has to be sorted before it is
 * accepted.
 */
#include "app/views/chat/chat_history_window.h"

#include <algorithm>

#include "app/views/chat/entity/chat_record.h"

void ChatHistoryWindow::accept(const std::vector<ChatRecord> &page, int queryStatus)
{
    if (page.empty()) {
        if (queryStatus == 2)
            reachedOldest = true;
        else if (queryStatus == 3)
            reachedNewest = true;
        return;
    }
    if (queryStatus != 3)
        oldestFp = page.back().fingerPrintOfProtocal.value_or(QString());
    // An older page leaves the newest end alone, except while that end is still empty.
    if (queryStatus != 2 || newestFp.isEmpty())
        newestFp = page.front().fingerPrintOfProtocal.value_or(QString());
}

bool ChatHistoryWindow::newerThan(const ChatRecord &a, const ChatRecord &b)
{
    const std::int64_t dateA = a.date.value_or(0);
    const std::int64_t dateB = b.date.value_or(0);
    if (dateA != dateB)
        return dateA > dateB;
    return a.id.value_or(0) > b.id.value_or(0);
}

void ChatHistoryWindow::sort(std::vector<ChatRecord> &records)
{
    std::stable_sort(records.begin(), records.end(), &ChatHistoryWindow::newerThan);
}
