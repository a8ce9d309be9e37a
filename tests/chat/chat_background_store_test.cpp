/*
 * Checks that three places agree for each user's chat background: the copied file in the user's
 * folder, the path in the settings and the value in the shared notifier. A test signs a user in,
 * drives the store through the fixture's save, load and clear helpers, then compares the three.
 * The first tests fix names, folders and the normal round trip; the later ones cover paths that
 * lead outside the folder, vanished files and settings that cannot be written. The notifier and
 * the signed-in user are process-wide, so the order of sign-ins, saves and loads inside a test
 * matters.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/chat/chat_background_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace chat_background_store_test {

namespace {

// A file that cannot be opened reads as empty, so two missing files would compare equal. Callers
// therefore also check that the files exist.
QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Canonical paths have links and ".." resolved, so the real places are compared and not the
// spelling. A missing folder or file has an empty canonical path and gives false. The added slash
// keeps a sibling such as "chat_background2" from passing as "chat_background".
bool insideFolder(const QString &path, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && QFileInfo(path).canonicalFilePath().startsWith(root + QLatin1Char('/'));
}

} // namespace

using ChatBackgroundStoreTest = ChatBackgroundFixture;

TEST_F(ChatBackgroundStoreTest, KeysAndFoldersPerUser)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Anchored at both ends, so nothing of the raw id can stand beside the 40 hex digits.
    const QRegularExpression hashed(QStringLiteral("^h\\.[0-9a-f]{40}$"));
    struct Case {
        const char *uid;
        const char *key;
        const char *folder; // nullptr: a hashed name
    };
    // The settings key takes the id unchanged, slashes included, while the folder name does so
    // only for ids of letters, digits, "-" and "_". An empty id becomes "guest" in both. The other
    // six ids would climb, nest or need special characters on disk, so they must come back hashed.
    const Case cases[] = {
        {"10086", "chatBackgroundPath_10086", "10086"},    {"", "chatBackgroundPath_guest", "guest"},
        {"Ab-9_z", "chatBackgroundPath_Ab-9_z", "Ab-9_z"}, {"../x", "chatBackgroundPath_../x", nullptr},
        {"..", "chatBackgroundPath_..", nullptr},          {"a/b", "chatBackgroundPath_a/b", nullptr},
        {"/etc", "chatBackgroundPath_/etc", nullptr},      {"x y", "chatBackgroundPath_x y", nullptr},
        {"用户", "chatBackgroundPath_用户", nullptr},
    };
    // Collected over the whole loop, so each hashed name is compared with all the earlier ones.
    QStringList hashedNames;
    for (const Case &c : cases) {
        const QString uid = QString::fromUtf8(c.uid);
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(ChatBackgroundStore::_preferenceKey(uid), QString::fromUtf8(c.key));
        const QString folder = ChatBackgroundStore::folderFor(uid);
        if (c.folder) {
            EXPECT_EQ(folder, QString::fromUtf8(c.folder));
        } else {
            EXPECT_TRUE(hashed.match(folder).hasMatch()) << folder.toStdString();
            EXPECT_FALSE(hashedNames.contains(folder)) << "two ids share a folder";
            hashedNames.append(folder);
        }
    }
    // The name must depend on the id alone. If it changed from call to call, one user's copies
    // would be spread over several folders.
    EXPECT_EQ(ChatBackgroundStore::folderFor(QStringLiteral("../x")),
              ChatBackgroundStore::folderFor(QStringLiteral("../x")));
    EXPECT_EQ(ChatBackgroundStore::rootFolder(), m_documents + QStringLiteral("/chat_background"));
}

TEST_F(ChatBackgroundStoreTest, SavingCopiesPublishesAndKeepsOnlyTheNewestCopy)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    const QString first = picture(QStringLiteral("first.png"));
    const QString second = picture(QStringLiteral("second.png"), QSize(20, 20), Qt::green, Qt::green);
    // Attached before the first save, so the count of 1 below shows that a whole save publishes
    // exactly once.
    QSignalSpy changes(&ChatBackgroundStore::pathNotifier(), &ChatBackgroundPathNotifier::changed);

    const QString saved = save(first);
    // The file name ends in the clock's value. The helper moves the clock only after the store has
    // finished, so this copy gets kStartMicros, ending in 456, and the next one ends in 457.
    EXPECT_EQ(saved, m_documents + QStringLiteral("/chat_background/u1/background_1700000000123456"));
    EXPECT_EQ(contentsOf(saved), contentsOf(first));
    EXPECT_TRUE(QFileInfo::exists(first)) << "the chosen file itself stays";
    EXPECT_EQ(stored(QStringLiteral("u1")), saved);
    EXPECT_EQ(notified(), saved);
    EXPECT_EQ(ChatBackgroundStore::loadedUid(), QStringLiteral("u1"));
    EXPECT_EQ(changes.count(), 1);

    const QString replaced = save(second);
    EXPECT_EQ(replaced, m_documents + QStringLiteral("/chat_background/u1/background_1700000000123457"));
    // The listing includes hidden and system files, so a forgotten temporary file would fail this
    // check as well as a surviving first copy.
    EXPECT_EQ(filesOf(QStringLiteral("u1")), QStringList{QStringLiteral("background_1700000000123457")});
    EXPECT_EQ(contentsOf(replaced), contentsOf(second));
    EXPECT_EQ(notified(), replaced);
    EXPECT_EQ(stored(QStringLiteral("u1")), replaced);
}

TEST_F(ChatBackgroundStoreTest, TheSameMicrosecondTwiceStillGivesTwoFiles)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    // Calls the store directly because the fixture's save() would move the clock. Both saves see
    // 1700000000123456, so the store itself has to find a second name.
    const QString a =
        foundations_test::run(ChatBackgroundStore::saveFromFile(picture(QStringLiteral("a.png"))));
    const QString b =
        foundations_test::run(ChatBackgroundStore::saveFromFile(picture(QStringLiteral("b.png"))));
    EXPECT_NE(a, b);
    EXPECT_EQ(notified(), b);
    // Replacing removes the older copy. With one shared name that removal would take the new
    // picture with it.
    EXPECT_EQ(filesOf(QStringLiteral("u1")), QStringList{QFileInfo(b).fileName()});
}

TEST_F(ChatBackgroundStoreTest, TheGuestHasItsOwnKeyAndFolder)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Nobody has signed in at this point, so the save goes to the guest.
    const QString saved = save(picture(QStringLiteral("p.png")));
    EXPECT_EQ(saved, m_documents + QStringLiteral("/chat_background/guest/background_1700000000123456"));
    EXPECT_EQ(stored(QString()), saved);
    EXPECT_EQ(ChatBackgroundStore::loadedUid(), QString());

    // The guest's picture must not show for u1, and it must still be there after signing out: the
    // visit of another user touches neither the guest's key nor its copy.
    signIn(QStringLiteral("u1"));
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(notified(), std::nullopt);
    signOut();
    EXPECT_EQ(load(), saved);
}

TEST_F(ChatBackgroundStoreTest, LoadShowsOnlyTheCurrentUsersPicture)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    const QString mine = save(picture(QStringLiteral("u1.png")));
    signIn(QStringLiteral("u2"));
    // The store does not follow sign-ins yet: the notifier still holds u1's picture until a load.
    EXPECT_EQ(notified(), mine);
    // Created after the save, so it counts only the change made by the load, from u1's picture to
    // none.
    QSignalSpy changes(&ChatBackgroundStore::pathNotifier(), &ChatBackgroundPathNotifier::changed);
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(notified(), std::nullopt);
    EXPECT_EQ(ChatBackgroundStore::loadedUid(), QStringLiteral("u2"));
    EXPECT_EQ(changes.count(), 1);

    // Saving for u2 cleans up old copies, and that cleanup has to stay within u2's folder. Loading
    // u1 again afterwards shows that both the path and the file survived.
    const QString theirs = save(picture(QStringLiteral("u2.png")));
    signIn(QStringLiteral("u1"));
    EXPECT_EQ(load(), mine);
    EXPECT_EQ(notified(), mine);
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(QFileInfo::exists(theirs)) << "one user's save never removes another's copy";
}

TEST_F(ChatBackgroundStoreTest, FollowingSignInsLoadsEachNewUserAtOnce)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    const QString first = save(picture(QStringLiteral("u1.png")));
    signIn(QStringLiteral("u2"));
    const QString second = save(picture(QStringLiteral("u2.png")));
    // Following starts while u3, who has no picture, is signed in. That makes the first step
    // below, to u1, a real change of user.
    signIn(QStringLiteral("u3"));
    ChatBackgroundStore::followSignedInUser();
    ChatBackgroundStore::followSignedInUser(); // once is enough; twice changes nothing
    EXPECT_TRUE(ChatBackgroundStore::followsSignedInUser());

    struct Step {
        const char *uid; // nullptr: sign out
        std::optional<QString> shown;
    };
    // Users with and without a picture take turns, so a value left over from the step before would
    // be noticed: u3 comes right after u1, and the sign-out right after u2.
    const Step steps[] = {
        {"u1", first}, {"u3", std::nullopt}, {"u2", second}, {nullptr, std::nullopt}, {"u1", first},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.uid ? step.uid : "signed out");
        if (step.uid)
            signIn(QString::fromUtf8(step.uid));
        else
            signOut();
        // There is no load() between the sign-in and this check, so the notifier has to be right
        // by the time the sign-in call returns.
        EXPECT_EQ(notified(), step.shown);
        EXPECT_EQ(ChatBackgroundStore::loadedUid(), step.uid ? QString::fromUtf8(step.uid) : QString());
    }
}

TEST_F(ChatBackgroundStoreTest, AStoredPathWithoutItsFileIsDropped)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    const QString saved = save(picture(QStringLiteral("p.png")));
    ASSERT_TRUE(QFile::remove(saved)); // deleted behind the app's back
    // The load reports no picture and also removes the dead path from the settings, so the three
    // places agree again.
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(notified(), std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("u1")), std::nullopt);

    // Written straight to the settings, past the store, because a successful save never leaves an
    // empty path there.
    store(QStringLiteral("u1"), QString());
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("u1")), std::nullopt) << "an empty path is dropped too";

    // A folder where the file should be is no picture either.
    const QString folder = m_tmp.path() + QStringLiteral("/a-folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    store(QStringLiteral("u1"), folder);
    EXPECT_EQ(load(), std::nullopt);
    // Turning the path down must not delete what it points to.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(ChatBackgroundStoreTest, ClearingRemovesThePreferenceAndTheCopyOnly)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    const QString saved = save(picture(QStringLiteral("p.png")));
    // Placed in the same folder as the copy, so a clear that wiped the whole user folder would be
    // caught.
    const QString neighbour = QFileInfo(saved).absolutePath() + QStringLiteral("/notes.txt");
    QFile n(neighbour);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    n.write("keep me");
    n.close();

    clear();
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_TRUE(QFileInfo::exists(neighbour));
    EXPECT_EQ(stored(QStringLiteral("u1")), std::nullopt);
    EXPECT_EQ(notified(), std::nullopt);
    // After a clear the store still counts as loaded for u1; the result is a known "no picture",
    // not an unknown state.
    EXPECT_EQ(ChatBackgroundStore::loadedUid(), QStringLiteral("u1"));
}

TEST_F(ChatBackgroundStoreTest, ClearingWithNothingStoredStillEmptiesTheNotifier)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u2"));
    // Puts a path in the notifier that no setting backs. Clearing has to empty the notifier even
    // though it finds nothing to remove, and must leave the file alone, because the path was never
    // stored as u2's copy.
    ChatBackgroundStore::pathNotifier().setValue(picture(QStringLiteral("left-over.png")));
    EXPECT_NO_THROW(clear());
    EXPECT_EQ(notified(), std::nullopt);
    EXPECT_EQ(ChatBackgroundStore::loadedUid(), QStringLiteral("u2"));
    EXPECT_TRUE(QFileInfo::exists(m_tmp.path() + QStringLiteral("/left-over.png")));
}

TEST_F(ChatBackgroundStoreTest, AnIdThatLooksLikeAPathStaysInsideTheFolder)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Joined unchanged to the root, "../x" would land in documents/x and "../../etc" beside the
    // documents folder. The others try a climb from the middle and an absolute path.
    for (const char *uid : {"../x", "../../etc", "a/../../b", "/tmp/abs"}) {
        SCOPED_TRACE(uid);
        signIn(QString::fromUtf8(uid));
        const QString saved = save(picture(QStringLiteral("p.png")));
        EXPECT_TRUE(insideFolder(saved, ChatBackgroundStore::rootFolder())) << saved.toStdString();
        // The copy must lie directly in the user's folder, so a slash in the id may not create
        // further levels.
        EXPECT_EQ(QFileInfo(saved).dir().dirName(), ChatBackgroundStore::folderFor(QString::fromUtf8(uid)));
        clear();
        EXPECT_FALSE(QFileInfo::exists(saved));
    }
    // Nothing was made next to the folder or above it.
    EXPECT_EQ(QDir(m_documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("chat_background")});
    EXPECT_FALSE(QFileInfo::exists(m_tmp.path() + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(m_documents + QStringLiteral("/x")));
}

TEST_F(ChatBackgroundStoreTest, FilesOutsideTheFolderAreNeverDeleted)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    const QString outside = picture(QStringLiteral("outside.png"));
    // The same file reached through "..", and through a link inside the user's folder.
    const QString userFolder = ChatBackgroundStore::rootFolder() + QStringLiteral("/u1");
    // The folder has to exist first: the link is created in it, and the dotted path passes through
    // it.
    ASSERT_TRUE(QDir().mkpath(userFolder));
    // Three steps up from documents/chat_background/u1 reach the test's own folder, where
    // outside.png lies.
    const QString dotted = userFolder + QStringLiteral("/../../../outside.png");
    // Named like one of the store's own copies, so neither the name nor the folder it is listed in
    // proves that the picture belongs to the store.
    const QString link = userFolder + QStringLiteral("/background_1");
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_TRUE(QFileInfo::exists(dotted));

    // Each path is tried against both operations that delete an old copy: a clear, and a save that
    // replaces it. The path is stored anew in between because the clear has dropped it.
    for (const QString &path : {outside, dotted, link}) {
        SCOPED_TRACE(path.toStdString());
        store(QStringLiteral("u1"), path);
        EXPECT_NO_THROW(clear());
        EXPECT_EQ(stored(QStringLiteral("u1")), std::nullopt);
        EXPECT_TRUE(QFileInfo::exists(outside));

        store(QStringLiteral("u1"), path);
        const QString saved = save(picture(QStringLiteral("new.png")));
        EXPECT_EQ(notified(), saved);
        EXPECT_TRUE(QFileInfo::exists(outside)) << "replacing it must not delete it";
        clear();
    }
}

TEST_F(ChatBackgroundStoreTest, AFailedPreferenceWriteKeepsTheOldBackgroundAndNoOrphan)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    // Saved while the settings still work, so there is an old background to fall back to.
    const QString old = save(picture(QStringLiteral("old.png")));
    breakPreferences();
    // Caught by hand instead of with EXPECT_THROW because the text of the error is checked too.
    // Reaching the line after the save counts as a failure.
    try {
        save(picture(QStringLiteral("new.png")));
        ADD_FAILURE() << "the save went through";
    } catch (const ChatBackgroundError &e) {
        EXPECT_STREQ(e.what(), "聊天背景保存失败");
    }
    EXPECT_EQ(notified(), old);
    EXPECT_TRUE(QFileInfo::exists(old));
    // The failed save may neither remove the old copy nor leave its own behind.
    EXPECT_EQ(filesOf(QStringLiteral("u1")), QStringList{QFileInfo(old).fileName()})
        << "the new copy is gone";
    // The store may have dropped what it read from the vanished file, but it never holds the new path.
    const std::optional<QString> kept = stored(QStringLiteral("u1"));
    // The message reads `kept` only when the check fails, and the check can fail only when `kept`
    // holds a value, so an empty one is never dereferenced.
    EXPECT_TRUE(!kept || *kept == old) << "the failed value is not kept in memory: " << kept->toStdString();
}

TEST_F(ChatBackgroundStoreTest, ClearingPassesOnAFailedRemoval)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    const QString saved = save(picture(QStringLiteral("p.png")));
    breakPreferences();
    // The setting has to go before the file. In the other order a failed write would leave a path
    // that points to a deleted picture.
    EXPECT_THROW(clear(), ChatBackgroundError);
    EXPECT_TRUE(QFileInfo::exists(saved)) << "the copy stays while its preference does";
    // The value also reads back as before, so the failed clear is not half applied.
    EXPECT_EQ(stored(QStringLiteral("u1")), saved);
}

TEST_F(ChatBackgroundStoreTest, AMissingSourceFailsWithoutChangingAnything)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    signIn(QStringLiteral("u1"));
    const QString old = save(picture(QStringLiteral("old.png")));
    // This file was never created. The checks below show that the attempt touches neither the
    // setting nor the notifier and leaves no partial copy in the folder.
    EXPECT_THROW(save(m_tmp.path() + QStringLiteral("/gone.png")), ChatBackgroundError);
    EXPECT_EQ(notified(), old);
    EXPECT_EQ(stored(QStringLiteral("u1")), old);
    EXPECT_EQ(filesOf(QStringLiteral("u1")), QStringList{QFileInfo(old).fileName()});
}

} // namespace chat_background_store_test
