#include <gtest/gtest.h>

#include <random>

#include "app/views/message/session_rows.h"

namespace session_rows_test {

namespace {

SessionEntity row(const std::optional<QString> &id, int chatType = 0, bool pinned = false,
                  std::optional<int> unread = 0)
{
    SessionEntity s;
    s.id = id;
    s.chatType = chatType;
    s.topping = pinned ? QStringLiteral("1") : QStringLiteral("0");
    if (unread)
        s.unreadEntries = *unread;
    return s;
}

QStringList keysOf(const SessionRows &rows)
{
    QStringList keys;
    for (const SessionEntity &s : rows)
        keys << s.cacheKey() + (s.isPinned() ? QStringLiteral("*") : QString());
    return keys;
}

// What the answers must be, read off a plain list by scanning it.
struct Expected {
    static int indexOf(const QList<SessionEntity> &list, const QString &id, std::int64_t chatType)
    {
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).id == id && list.at(i).chatType.value_or(0) == chatType)
                return i;
        }
        return -1;
    }
    static int indexOfKey(const QList<SessionEntity> &list, const QString &key)
    {
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).cacheKey() == key)
                return i;
        }
        return -1;
    }
    static int pinnedEnd(const QList<SessionEntity> &list)
    {
        for (int i = int(list.size()) - 1; i >= 0; --i) {
            if (list.at(i).isPinned())
                return i + 1;
        }
        return 0;
    }
    static std::int64_t unread(const QList<SessionEntity> &list)
    {
        std::int64_t total = 0;
        for (const SessionEntity &s : list)
            total += s.unreadEntries.value_or(0);
        return total;
    }
};

void expectSame(const SessionRows &rows, const QList<SessionEntity> &list, const QStringList &ids)
{
    ASSERT_EQ(rows.size(), list.size());
    EXPECT_EQ(rows.toList(), list);
    EXPECT_EQ(rows.pinnedEnd(), Expected::pinnedEnd(list));
    EXPECT_EQ(rows.unreadTotal(), Expected::unread(list));
    for (const QString &id : ids) {
        for (int type : {0, 2}) {
            EXPECT_EQ(rows.indexOf(id, type), Expected::indexOf(list, id, type))
                << type << ":" << id.toStdString();
            const QString key = QString::number(type) + QLatin1Char(':') + id;
            EXPECT_EQ(rows.indexOfKey(key), Expected::indexOfKey(list, key)) << key.toStdString();
        }
    }
}

} // namespace

TEST(SessionRowsTest, MovesKeepLookupsPinnedEndAndUnreadTotalInStep)
{
    SessionRows rows;
    rows.append(row(QStringLiteral("p1"), 0, true, 1));
    rows.append(row(QStringLiteral("a"), 0, false, 2));
    rows.append(row(QStringLiteral("p2"), 2, true, std::nullopt));
    rows.append(row(QStringLiteral("b"), 0, false, 4));
    rows.append(row(QStringLiteral("a"), 2, false, 8)); // the same id under another chat type
    EXPECT_EQ(keysOf(rows), (QStringList{"0:p1*", "0:a", "2:p2*", "0:b", "2:a"}));
    EXPECT_EQ(rows.pinnedEnd(), 3);
    EXPECT_EQ(rows.unreadTotal(), 15);
    // One id, two conversations: each chat type finds its own row.
    EXPECT_EQ(rows.indexOf(QStringLiteral("a"), 0), 1);
    EXPECT_EQ(rows.indexOf(QStringLiteral("a"), 2), 4);
    EXPECT_EQ(rows.indexOf(QStringLiteral("b"), 2), -1);
    EXPECT_EQ(rows.indexOfKey(QStringLiteral("2:a")), 4);

    struct Case {
        const char *name;
        qsizetype from, to;
        QStringList order;
        int pinnedEnd, userA, groupA;
    } cases[] = {
        {"up past both pinned rows", 3, 0, {"0:b", "0:p1*", "0:a", "2:p2*", "2:a"}, 4, 2, 4},
        {"the last pinned row down to the end", 3, 4, {"0:b", "0:p1*", "0:a", "2:a", "2:p2*"}, 5, 2, 3},
        {"the second row of an id above the first", 3, 0, {"2:a", "0:b", "0:p1*", "0:a", "2:p2*"}, 5, 3, 0},
        {"a pinned row to the top", 4, 0, {"2:p2*", "2:a", "0:b", "0:p1*", "0:a"}, 4, 4, 1},
        {"the last pinned row up: the pinned rows end earlier",
         3,
         1,
         {"2:p2*", "0:p1*", "2:a", "0:b", "0:a"},
         2,
         4,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rows.move(c.from, c.to);
        EXPECT_EQ(keysOf(rows), c.order);
        EXPECT_EQ(rows.pinnedEnd(), c.pinnedEnd);
        EXPECT_EQ(rows.indexOf(QStringLiteral("a"), 0), c.userA);
        EXPECT_EQ(rows.indexOf(QStringLiteral("a"), 2), c.groupA);
        EXPECT_EQ(rows.unreadTotal(), 15);
    }

    // A change through operator[] is counted when next asked for.
    rows[1].topping = QStringLiteral("0");
    rows[4].unreadEntries = 100;
    EXPECT_EQ(rows.pinnedEnd(), 1);
    EXPECT_EQ(rows.unreadTotal(), 1 + 8 + 4 + 100);

    // Another conversation in place of a row: found by its own id, the old one no longer.
    rows.replace(0, row(QStringLiteral("c"), 0, false, 3));
    EXPECT_EQ(rows.indexOf(QStringLiteral("p2"), 2), -1);
    EXPECT_EQ(rows.indexOf(QStringLiteral("c"), 0), 0);
    EXPECT_EQ(rows.indexOf(QStringLiteral("c"), 2), -1);
    EXPECT_EQ(rows.pinnedEnd(), 0);
    EXPECT_EQ(rows.unreadTotal(), 3 + 1 + 8 + 4 + 100);

    const SessionEntity taken = rows.takeAt(2);
    EXPECT_EQ(taken.cacheKey(), QStringLiteral("2:a"));
    EXPECT_EQ(rows.indexOfKey(QStringLiteral("2:a")), -1);
    EXPECT_EQ(rows.indexOf(QStringLiteral("a"), 0), 3);
    EXPECT_EQ(rows.indexOf(QStringLiteral("a"), 2), -1);
    EXPECT_EQ(rows.value(9), SessionEntity());
}

// Long random sequences of every operation, each step checked against a plain list that answers by
// scanning.
TEST(SessionRowsTest, RandomEditsAnswerAsAScanOfThePlainListWould)
{
    // Besides plain ids: an empty one, the text "null" (whose cache key a record without an id shares) and
    // records without an id.
    const QStringList ids{"a", "b", "c", "d", "e", "f", "", "null"};
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&random](int n) { return int(random() % std::uint32_t(n)); };
        auto anyRecord = [&] {
            const int which = pick(int(ids.size()) + 1);
            const std::optional<QString> id =
                which < ids.size() ? std::optional<QString>(ids.at(which)) : std::nullopt;
            return row(id, pick(2) * 2, pick(4) == 0,
                       pick(5) == 0 ? std::nullopt : std::optional<int>(pick(10)));
        };
        SessionRows rows;
        QList<SessionEntity> list;
        for (int step = 0; step < 600; ++step) {
            const int n = int(list.size());
            switch (n == 0 ? 0 : pick(7)) {
            case 0: {
                const int at = pick(n + 1);
                const SessionEntity r = anyRecord();
                rows.insert(at, r);
                list.insert(at, r);
                break;
            }
            case 1: {
                const int at = pick(n);
                EXPECT_EQ(rows.takeAt(at), list.takeAt(at));
                break;
            }
            case 2:
            case 3: {
                const int from = pick(n);
                const int to = pick(n);
                rows.move(from, to);
                list.move(from, to);
                break;
            }
            case 4: {
                const int at = pick(n);
                const SessionEntity r = anyRecord();
                rows.replace(at, r);
                list[at] = r;
                break;
            }
            case 5: {
                const int at = pick(n);
                const QString topping = pick(2) ? QStringLiteral("1") : QStringLiteral("0");
                const int unread = pick(10);
                rows[at].topping = topping;
                rows[at].unreadEntries = unread;
                list[at].topping = topping;
                list[at].unreadEntries = unread;
                break;
            }
            default:
                if (pick(20) == 0) {
                    QList<SessionEntity> fresh;
                    for (int i = pick(12); i > 0; --i)
                        fresh.append(anyRecord());
                    rows.assign(fresh);
                    list = fresh;
                }
                break;
            }
            expectSame(rows, list, ids);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace session_rows_test
