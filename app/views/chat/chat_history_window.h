#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class ChatRecord;

// Where the loaded history of one conversation begins and ends, and whether the service has said that
// nothing lies beyond an end. A page request of the conversation holds `loading` for its duration.
class ChatHistoryWindow {
public:
    QString oldestFp; // the oldest record loaded from the service
    QString newestFp; // the newest record loaded from the service
    bool loading = false;
    bool reachedOldest = false;
    bool reachedNewest = false;
    // The bounded window let go of records newer than newestFp (other than the newest ones it keeps):
    // newer pages bring them again.
    bool newerDropped = false;

    // Moves the ends after `page` (newest first) came back for `queryStatus` (1 around, 2 older, 3 newer).
    void accept(const std::vector<ChatRecord> &page, int queryStatus);

    // Newest first: larger date first, then larger id; a missing date or id counts as 0. Stable, so
    // records with equal keys keep the order they came in.
    static void sort(std::vector<ChatRecord> &records);
    // The order `sort` uses: true when `a` goes before `b`.
    static bool newerThan(const ChatRecord &a, const ChatRecord &b);
};
