/*
 * Draws the program's pages on a private Xvfb display and checks the saved pictures for size,
 * glyphs and brightness. The ScreensShotE2e tests start the real program through SigninSession
 * against a DevService in this process and steer it by commands. The other suites work in pairs: a
 * checking test runs this same binary again with a filter and an environment variable naming the
 * picture folder, and DrawnOnTheXServer draws there only when that variable is set. PNG files in
 * that folder carry the result back. The display must run before either kind of child process
 * starts.
 */
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/api/api_chat.h"
#include "app/components/image_cache.h"
#include "app/dynamics/widgets/expandable_more_text_field.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/rows/group_zone.h"
#include "app/views/chat/select_people.h"
#include "app/views/contact/entity/select_friend_entity.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/select_friend.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/collect_cards.h"
#include "app/views/my/my_collect.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/control_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"
#include "devservice/map_tiles.h"
#include "devservice/message_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"
#include "devservice/red_notice_endpoints.h"
#include "devservice/seed_endpoints.h"
#include "l10n/s.h"
#include "tests/e2e/signin_driver/signin_session.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace screens_shot_e2e_test {

// The messages tab, an open chat and a group chat being written in as a person sees them: the real program on
// a real X server (Xvfb, the xcb platform) at 1100 x 720, light and dark, against the stand-in service in
// this process. The pictures are kept in the build tree (screenshots/); every text on screen must have its
// glyphs and every emoji must come out in colour.

namespace {

// The account that SetUp registers on the service and signIn types into the login form. Both sides
// read these constants, so a change here needs no second edit.
const QString kUid = QStringLiteral("90031");
const QString kPhone = QStringLiteral("13800138031");
const QString kPassword = QStringLiteral("Shots-2026");
const QString kNickname = QStringLiteral("小林 Lin");

// An X server of its own on the first free display from a start that differs between processes.
class XvfbDisplay {
public:
    // The sense is inverted: a value is the reason why no display can be had, and nullopt means
    // that Xvfb was found. Callers pass the text on as their skip message.
    static std::optional<QString> missing()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return QStringLiteral("Xvfb is not installed");
        return std::nullopt;
    }

    bool start()
    {
        // The process id spreads parallel test runs over the starts 300 to 699. Process 12345
        // gives 12345 % 400 = 345, so it begins at display 645 and tries up to 684.
        const int first = 300 + int(QCoreApplication::applicationPid() % 400);
        for (int display = first; display < first + 40; ++display) {
            // A display counts as taken when either its socket or its lock file exists, whether or
            // not a server still stands behind them. Such a number is passed over without starting
            // anything.
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            m_process = std::make_unique<QProcess>();
            // What Xvfb writes to its error channel goes straight to this process's own, so its
            // complaints appear in the test log.
            m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // One screen of 1400 x 900 with 24 bits of colour. It must stay larger than the
            // largest window drawn in these tests, which are 1100 wide or 880 high, because the
            // pictures are grabbed from the screen itself.
            m_process->start(QStringLiteral("Xvfb"),
                             {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1400x900x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
            // A program that cannot be started at all would fail the same way on the next number,
            // so the search ends here instead of going through the other displays.
            if (!m_process->waitForStarted(10000))
                return false;
            // The server creates this socket once it accepts clients, which is later than the
            // moment when the process has started. Programs given the display before that could
            // not connect.
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            // The wait ends on the socket or on the exit of Xvfb, and the state test after it
            // tells the two apart. Another process may take the display between the file check and
            // the start; Xvfb then exits and the loop goes on to the next number.
            if (test_wait::until(
                    [&] { return QFile::exists(socket) || m_process->state() == QProcess::NotRunning; },
                    20000) &&
                m_process->state() == QProcess::Running) {
                m_name = QStringLiteral(":%1").arg(display);
                return true;
            }
            // Destroying the QProcess also kills a server that is still running but never opened
            // its socket within the 20 seconds, so no stray process is left behind when the next
            // number is tried.
            m_process.reset();
        }
        return false;
    }

    ~XvfbDisplay()
    {
        // The server is asked to end first, which lets it remove its socket and lock file; a
        // number whose files remain would be passed over by later runs. It is killed only after 5
        // seconds without an exit.
        if (m_process && m_process->state() == QProcess::Running) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000))
                m_process->kill();
        }
    }

    // Empty until start() has answered true, since the name is set only once the server is known
    // to be running.
    QString name() const { return m_name; }

private:
    // Owned here, so the display ends with this object. Whatever draws on it has to be finished
    // before the object goes out of scope.
    std::unique_ptr<QProcess> m_process;
    QString m_name;
};

// Takes the tab bar among the page classes as the sign that the home shell is open. It has the
// form of a state predicate and is handed to waitForState as it is, then asked again on the
// returned state.
bool homeShown(const QJsonObject &state)
{
    return SigninSession::pageClasses(state).contains(QStringLiteral("FTabBar"));
}

// Lists what the program left in its home, as relative paths, for the message of a failed search
// for the preferences file. Hidden files are included because settings commonly lie below a dot
// folder.
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    return out;
}

// The mean HSL lightness of a picture, from 0 for black to 255 for white. Tests compare the light
// and the dark shot of a page with it instead of comparing pixels one by one.
double meanLightness(const QImage &image)
{
    // The value for a picture that could not be read lies far outside the 0 to 255 of a real one,
    // so a light shot that is null makes the comparison with its dark counterpart fail.
    if (image.isNull())
        return -1000;
    double sum = 0;
    int n = 0;
    // Every fourth pixel in both directions is enough for a mean and costs a sixteenth of the
    // work: a shot of 1100 x 720 gives 275 * 180 = 49500 samples.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            sum += image.pixelColor(x, y).lightness();
            ++n;
        }
    }
    return n ? sum / n : 0;
}

// An answer without the "ok" key, such as an empty object, counts as false. whenDone relies on
// this: an answer that never came is tried again like a refused one.
bool ok(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("ok")).toBool();
}

// One line of JSON for the message of a failed assertion, so the log shows the whole answer of the
// driver.
std::string compact(const QJsonObject &answer)
{
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

// The shown rows of every list, joined.
QStringList shownRows(const QJsonObject &rows)
{
    // The answer holds an object from list to array of row texts. The lists are put one after
    // another without a mark between them, so a caller cannot tell from the result in which list a
    // row was shown.
    QStringList out;
    const QJsonObject lists = rows.value(QStringLiteral("lists")).toObject();
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        for (const QJsonValue &row : it.value().toArray())
            out << row.toString();
    }
    return out;
}

// A match anywhere inside a text is enough, because a row's text may carry more than the part
// looked for, such as a name beside the last message.
bool anyContains(const QStringList &texts, const QString &part)
{
    for (const QString &text : texts) {
        if (text.contains(part))
            return true;
    }
    return false;
}

// The folder the pictures are kept in: the build tree's screenshots/, or `fallback` outside ctest.
QString shotFolder(const QTemporaryDir &fallback)
{
    // ctest passes the build folder in this variable. Without it the pictures go below the
    // caller's temporary folder and vanish with it, so that object must live for as long as the
    // pictures are read.
    const QString binDir = qEnvironmentVariable("TELVI_TEST_BIN_DIR");
    const QString folder =
        QDir(binDir.isEmpty() ? fallback.path() : binDir).filePath(QStringLiteral("screenshots"));
    // Creates the parent folders too and does no harm when the folder is already there from an
    // earlier run.
    QDir().mkpath(folder);
    return folder;
}

// Runs one test of this program in a copy of it on `display`, told where to draw by `folderVariable`; answers
// what the copy printed (its gtest summary says whether it passed).
QString drawInACopyOnX(const XvfbDisplay &display, const char *folderVariable, const QString &folder,
                       const QString &test, int boundMs)
{
    // Starts the same binary again instead of drawing here, because a Qt process keeps the
    // platform it began with: this one runs offscreen and cannot change to xcb. The child begins
    // with the parent's whole environment, and the three values set below are added for it alone.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    // This variable does two jobs: it tells the copy where to save, and its being set is what
    // makes the drawing test run instead of skipping.
    env.insert(QString::fromLatin1(folderVariable), folder);
    child.setProcessEnvironment(env);
    // Both output channels come back as one text, so a Qt warning or an X error stands beside the
    // gtest line it belongs to when the text is shown as a failure.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter has to be the full "Suite.Test" name. A name that matches nothing runs no test,
    // and the caller then finds no line saying that one test passed.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    // A copy that outlives its bound is killed and waited for, so it is gone before the caller
    // stops the display. What it had printed until then is kept behind the message.
    if (!test_wait::until([&] { return child.state() == QProcess::NotRunning; }, boundMs)) {
        child.kill();
        child.waitForFinished(5000);
        return QStringLiteral("the copy did not end in time:\n") + QString::fromLocal8Bit(child.readAll());
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    // Covers a crash, where the exit status is not normal, as well as failed assertions, for which
    // gtest ends with a code other than 0.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("the copy failed (exit code %1):\n").arg(child.exitCode()) + output;
    return output;
}

// Pictures that a copy of this program drew on an X server, by file name.
struct ShotsFromACopy {
    // The two texts are read in this order by the checking tests: a skip reason ends the case
    // without a verdict, a failure fails it, and only when both are empty are the pictures worth
    // looking at.
    QString skipReason; // no X server here: the case is skipped
    QString failure;    // the copy failed, or a picture it should have drawn is missing
    QHash<QString, QImage> images;

    // A name that was never read gives a null image, whose size equals none of the expected ones,
    // so a misspelt name fails a size check instead of crashing.
    QImage at(const QString &file) const { return images.value(file); }
};

// The files "<name>-light.png" and "<name>-dark.png" of each name, or "<name>.png" of each when `themed` is
// false.
template <std::size_t N> QStringList shotFiles(const char *const (&names)[N], bool themed)
{
    // Builds the list that the parent removes before and reads after the copy has drawn, so it has
    // to agree with the names the copy saves. With themes, {"markup"} becomes markup-light.png and
    // markup-dark.png; without them, {"call-incoming"} becomes call-incoming.png.
    QStringList files;
    for (const char *name : names) {
        if (!themed) {
            files << QLatin1String(name) + QStringLiteral(".png");
            continue;
        }
        for (const char *theme : {"light", "dark"})
            files << QStringLiteral("%1-%2.png").arg(QLatin1String(name), QLatin1String(theme));
    }
    return files;
}

// The parent side of a case whose pictures a copy draws: starts a display, removes the old `files` from the
// shot folder, runs `childTest` in a copy told the folder by `folderVariable`, and reads back what it drew.
ShotsFromACopy drawShotsInACopyOnX(const char *folderVariable, const QString &childTest,
                                   const QStringList &files, int boundMs = 120000)
{
    // Every way out returns this struct instead of asserting, because the function answers a value
    // and gtest's fatal assertions work only in functions returning void.
    ShotsFromACopy shots;
    // A machine without Xvfb is a reason to skip. A display that is installed but does not start,
    // further down, is a failure.
    if (const auto missing = XvfbDisplay::missing()) {
        shots.skipReason = *missing;
        return shots;
    }
    // Lives until the function returns. By then the copy has ended or was killed, so the server is
    // never taken from under it.
    XvfbDisplay display;
    if (!display.start()) {
        shots.failure = QStringLiteral("the X server did not start");
        return shots;
    }
    // Gone when the function returns, together with the pictures if they lie in it. The images are
    // therefore read into memory below and not handed out as paths.
    QTemporaryDir fallback;
    const QDir folder(shotFolder(fallback));
    // Pictures of an earlier run would otherwise be read back as if this copy had drawn them, and
    // a page that is no longer drawn would go unnoticed.
    for (const QString &file : files)
        QFile::remove(folder.filePath(file));
    const QString output = drawInACopyOnX(display, folderVariable, folder.path(), childTest, boundMs);
    // The exit code alone does not prove that anything was drawn: a skipped test and a filter that
    // matches nothing also end with 0. gtest counts a skipped test apart from the passed ones, so
    // this line appears only when the drawing test ran to its end.
    if (!output.contains(QStringLiteral("[  PASSED  ] 1 test"))) {
        shots.failure = output;
        return shots;
    }
    // The loop goes through the whole list even after a gap, so one run names each picture that
    // was not drawn.
    for (const QString &file : files) {
        const QImage image(folder.filePath(file));
        if (image.isNull())
            shots.failure += QStringLiteral("not drawn: ") + file + QLatin1Char('\n');
        shots.images.insert(file, image);
    }
    return shots;
}

// Each name's dark picture is clearly darker than its light one.
template <std::size_t N>
void expectDarkerThanLight(const ShotsFromACopy &shots, const char *const (&names)[N])
{
    // Asks for a gap of 60 on the scale from 0 to 255, so that a page which merely changed a
    // little between the themes does not pass. With a light mean of 230, a dark one of 30 passes
    // (90 < 230) and one of 180 does not (240 < 230 is false).
    for (const char *name : names) {
        const QImage light = shots.at(QStringLiteral("%1-light.png").arg(QLatin1String(name)));
        const QImage dark = shots.at(QStringLiteral("%1-dark.png").arg(QLatin1String(name)));
        EXPECT_LT(meanLightness(dark) + 60, meanLightness(light)) << name;
    }
}

// Owns what outlasts a single run of the program: the home folder, the runtime folder, the display
// and the service. A test may start the program twice over them, and the second start then finds
// the sign-in and the preferences that the first one left. The sessions themselves belong to the
// tests and must end before the fixture does.
class ScreensShotE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both checks come before anything is started. A skip in SetUp also keeps the test body
        // from running, so the bodies can rely on a running display and service.
        if (const auto missing = SigninSession::missingTools())
            GTEST_SKIP() << "no private session here: " << missing->toStdString();
        if (const auto missing = XvfbDisplay::missing())
            GTEST_SKIP() << missing->toStdString();
        ASSERT_TRUE(root.isValid());
        // The program's home lies in the temporary folder, so no run sees settings or a sign-in of
        // an earlier test or of the person running it.
        home = root.filePath(QStringLiteral("home"));
        runtime = root.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(display.start());
        ASSERT_NE(service.start(), 0);
        // The account must exist before the login form is filled in, for signIn enters this phone
        // number and password.
        ControlEndpoints::of(service).addUser(kUid, kPhone, kPassword, kNickname);
        // The fixture's own temporary folder serves as the fallback, so pictures made outside
        // ctest last until the end of the test and not beyond it.
        shotDir = shotFolder(root);
        ASSERT_TRUE(QDir(shotDir).exists());
    }

    // Opens a new session over the same home and runtime folder each time, which is what lets a
    // second start come up signed in. The previous program should have quit by then.
    std::unique_ptr<SigninSession> startProgram()
    {
        SigninSession::Options o;
        o.home = home;
        o.runtimeDir = runtime;
        o.apiBaseUrl = service.baseUrl();
        o.imEndpoint = service.imEndpoint();
        o.keychain = SigninSession::Keychain::secretService;
        // Sends the program to the private display. The variables reach its session alone, so this
        // test process stays on its own platform.
        o.extraEnvironment = {QStringLiteral("QT_QPA_PLATFORM=xcb"),
                              QStringLiteral("DISPLAY=") + display.name()};
        auto session = std::make_unique<SigninSession>(o);
        // A fatal assertion cannot be used in a function that returns a value. A start that failed
        // is recorded here, and the session is returned all the same with its lastError() for the
        // messages that follow.
        EXPECT_TRUE(session->startDriver()) << session->lastError().toStdString();
        return session;
    }

    // Repeats an action until the driver answers ok, because controls appear some time after the
    // step that brings them up. The action may run many times, so it must be one that changes
    // nothing while it is refused. The last answer comes back even after the time has run out, and
    // the caller has to check it.
    static QJsonObject whenDone(const std::function<QJsonObject()> &act, int boundMs = 20000)
    {
        QJsonObject answer;
        test_wait::until(
            [&] {
                answer = act();
                return ok(answer);
            },
            boundMs);
        return answer;
    }

    static QJsonObject command(SigninSession &session, QJsonObject cmd) { return session.command(cmd); }

    // Waits until a shown row holds `part`; answers the rows seen last.
    static QStringList waitForRow(SigninSession &session, const QString &part)
    {
        // Kept outside the lambda so that the rows seen last can be returned. They come back
        // whether or not the text was found: callers that need it ask anyContains again, while
        // others use the call merely as a pause before their next step.
        QStringList rows;
        test_wait::until(
            [&] {
                rows =
                    shownRows(session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("rows")}}));
                return anyContains(rows, part);
            },
            30000);
        return rows;
    }

    // Saves the window as `name` and checks every text on screen (at least `fewestTexts` of them).
    void shootAndCheck(SigninSession &session, const QString &name, int fewestTexts = 6)
    {
        // The steps build on each other: the program saves its own window to a path, the file is
        // read back here, and the driver then reports on the texts shown at that time. Nothing may
        // be clicked in between, or the picture and the report would be about different pages. A
        // failed ASSERT ends this helper, not the test that called it.
        const QString path = QDir(shotDir).filePath(name);
        const QJsonObject saved = session.command(
            QJsonObject{{QStringLiteral("cmd"), QStringLiteral("shot")}, {QStringLiteral("path"), path}});
        ASSERT_TRUE(ok(saved)) << compact(saved);
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        // The window must have been resized to exactly this before the first shot. The account
        // forms, the settings and the chats all send a resize command for it.
        EXPECT_EQ(image.size(), QSize(1100, 720)) << path.toStdString();
        const QJsonObject glyphs =
            session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("glyphs")}});
        ASSERT_TRUE(ok(glyphs)) << compact(glyphs);
        // Guards against an empty page: with no texts to look at, the two lists below would be
        // empty as well and the check would pass for nothing. Pages with few texts pass a smaller
        // number than the default 6.
        EXPECT_GE(glyphs.value(QStringLiteral("checked")).toInt(), fewestTexts) << name.toStdString();
        // The whole report is printed on a failure, so the log shows which texts had characters
        // without a glyph.
        EXPECT_TRUE(glyphs.value(QStringLiteral("missing")).toArray().isEmpty())
            << name.toStdString() << " " << compact(glyphs);
        // The texts listed here hold emoji that came out without colour, which happens when a
        // plain font is used for them instead of a colour one.
        EXPECT_TRUE(glyphs.value(QStringLiteral("grey")).toArray().isEmpty())
            << name.toStdString() << " " << compact(glyphs);
    }

    // Goes through the login form the way a person does. The fields are found by their placeholder
    // texts and the buttons by their labels, so the program must be running in Chinese. The first
    // step also waits for the program to come up, since whenDone keeps trying until the phone
    // field is there.
    void signIn(SigninSession &session)
    {
        const QJsonObject phone =
            whenDone([&] { return session.type(QStringLiteral("请输入手机号"), kPhone); });
        ASSERT_TRUE(ok(phone)) << compact(phone) << session.lastError().toStdString();
        const QJsonObject password =
            whenDone([&] { return session.type(QStringLiteral("请输入密码"), kPassword); });
        ASSERT_TRUE(ok(password)) << compact(password);
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("登录")); })));
        // The question about the terms follows the click on the login button, so it is answered in
        // a step of its own. The helper ends with that click; callers wait for the home shell
        // themselves.
        const QJsonObject agreed = whenDone([&] { return session.click(QStringLiteral("已阅读并同意")); });
        ASSERT_TRUE(ok(agreed)) << compact(agreed);
    }

    // The preferences file the program wrote in its home.
    QString preferencesFile() const
    {
        // Searched for by name instead of built from a fixed path, with hidden folders included.
        // An empty string means that the program wrote no such file, which the callers assert
        // against before they edit it.
        QDirIterator it(home, {QStringLiteral("preferences.ini")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    // Shows the messages tab and one open chat at 1100 x 720 and checks both pictures.
    void shootTheTabAndAChat(SigninSession &session, const QString &theme)
    {
        // Walks one signed-in session through the messages tab, a one-to-one chat and a group,
        // saving a picture at each stop under the theme's name. The test runs it once per theme on
        // separate starts. The steps depend on each other, as each begins on the page where the
        // one before it ended.
        const QJsonObject shown = session.waitForState(homeShown);
        ASSERT_TRUE(homeShown(shown)) << session.lastError().toStdString();
        const QJsonObject resized =
            session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                        {QStringLiteral("width"), 1100},
                                        {QStringLiteral("height"), 720}});
        ASSERT_TRUE(ok(resized)) << compact(resized);
        // Waits for the peer's conversation and then looks for the group in the same answer, so
        // both have to be listed at one time.
        const QStringList rows = waitForRow(session, kPeerName);
        ASSERT_TRUE(anyContains(rows, kPeerName)) << rows.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(anyContains(rows, kGroupName)) << rows.join(QLatin1Char('|')).toStdString();
        shootAndCheck(session, QStringLiteral("messages-%1.png").arg(theme));

        const QJsonObject opened = whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), kPeerName}});
        });
        ASSERT_TRUE(ok(opened)) << compact(opened);
        // The peer's last message is the newest of the four seeded ones. Once it is shown, the
        // message of my own is looked for in that same list of rows.
        const QStringList messages = waitForRow(session, kLastFromPeer);
        ASSERT_TRUE(anyContains(messages, kLastFromPeer)) << messages.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(anyContains(messages, kFromMe)) << messages.join(QLatin1Char('|')).toStdString();
        shootAndCheck(session, QStringLiteral("chat-%1.png").arg(theme));

        // A message's menu over the chat; its "多选" turns the rows into a list to tick, the bar under it.
        const QJsonObject menu = whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("contextRow")},
                                               {QStringLiteral("text"), kLastFromPeer}});
        });
        ASSERT_TRUE(ok(menu)) << compact(menu);
        shootAndCheck(session, QStringLiteral("chat-message-menu-%1.png").arg(theme));
        // Sent once, without whenDone: the menu is known to be open, as the picture before this
        // has just been taken of it.
        const QJsonObject chosen =
            session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickMenuItem")},
                                        {QStringLiteral("title"), QStringLiteral("多选")}});
        ASSERT_TRUE(ok(chosen)) << compact(chosen);
        // One of the two buttons is waited for and the other one is checked in the state that
        // ended the wait, so the bar must show both together.
        const QJsonObject selecting = session.waitForState([&](const QJsonObject &state) {
            return SigninSession::texts(state).contains(QStringLiteral("合并分享"));
        });
        ASSERT_TRUE(SigninSession::texts(selecting).contains(QStringLiteral("逐条分享")))
            << compact(selecting);
        shootAndCheck(session, QStringLiteral("chat-multi-select-%1.png").arg(theme));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("chat-multi-select-4")); })));

        // The peer is a friend: the title bar's settings open the chat settings page in the detail pane.
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("chat-settings")); })));
        // Waits for the class and the peer's name together. The page's class alone could be there
        // before the person's data has been filled in.
        const QJsonObject info = session.waitForState([&](const QJsonObject &state) {
            return SigninSession::classes(state).contains(QStringLiteral("ChatPeopleInfo")) &&
                   SigninSession::texts(state).contains(kPeerName);
        });
        ASSERT_TRUE(SigninSession::texts(info).contains(QStringLiteral("双向撤回"))) << compact(info);
        shootAndCheck(session, QStringLiteral("chat-people-info-%1.png").arg(theme));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("navImpliedBack")); })));

        // The group: a mention picked after a typed "@", then the emoji panel open under the composer.
        const QJsonObject group = whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), kGroupName}});
        });
        ASSERT_TRUE(ok(group)) << compact(group);
        const QStringList groupRows = waitForRow(session, kGroupMessage);
        ASSERT_TRUE(anyContains(groupRows, kGroupMessage)) << groupRows.join(QLatin1Char('|')).toStdString();
        // The text ends in "@", which is what asks for a member in a group chat. The picker that
        // opens is answered by the next command.
        const QJsonObject typed = whenDone(
            [&] { return session.type(QStringLiteral("chat-composer-field"), QStringLiteral("出发前 @")); });
        ASSERT_TRUE(ok(typed)) << compact(typed);
        // Answers the picker directly with one member instead of clicking through its list. The
        // uid is the one under which seed() registered the peer.
        const QJsonObject picked = whenDone([&] {
            return session.command(
                QJsonObject{{QStringLiteral("cmd"), QStringLiteral("answerMemberPicker")},
                            {QStringLiteral("members"),
                             QJsonArray{QJsonObject{{QStringLiteral("uid"), QStringLiteral("90032")},
                                                    {QStringLiteral("nickname"), kPeerName}}}}});
        });
        ASSERT_TRUE(ok(picked)) << compact(picked);
        const QJsonObject more = whenDone(
            [&] { return session.type(QStringLiteral("chat-composer-field"), QStringLiteral("带上水 💧")); });
        ASSERT_TRUE(ok(more)) << compact(more);
        // Shows that the pick completes the typed "@" and adds a space of its own: "出发前 @" and the
        // name and "带上水 💧" were entered without one between the last two, yet the field reads "出发前
        // @王芳 Wendy 带上水 💧".
        EXPECT_EQ(more.value(QStringLiteral("text")).toString(),
                  QStringLiteral("出发前 @") + kPeerName + QStringLiteral(" 带上水 💧"));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("chat-emoji-button")); })));
        shootAndCheck(session, QStringLiteral("group-composer-%1.png").arg(theme));
    }

    void seed();

    // The names and messages mix Chinese, Latin letters and emoji on purpose, so one picture
    // already needs glyphs from several fonts. They are also used as search texts for the rows, so
    // each has to stay distinct from the others.
    const QString kPeerName = QStringLiteral("王芳 Wendy");
    const QString kGroupName = QStringLiteral("周末徒步 Hiking 🥾");
    const QString kLastFromPeer = QStringLiteral("明天见 See you 👋");
    const QString kFromMe = QStringLiteral("好的，我带咖啡 ☕ coffee");
    const QString kGroupMessage = QStringLiteral("集合地点：地铁站 B 口 🚇 Meet at exit B");

    // Declared before the display and the service, and therefore destroyed after both: the folder
    // is still there while they shut down.
    QTemporaryDir root;
    QString home;
    QString runtime;
    QString shotDir;
    XvfbDisplay display;
    DevService service;
};

// Fills the service with one friend, one group and their messages. Tests call it before they start
// the program, so the first list it fetches is already complete.
void ScreensShotE2e::seed()
{
    const QString peer = QStringLiteral("90032");
    const QString group = QStringLiteral("7031");
    ControlEndpoints &control = ControlEndpoints::of(service);
    control.addUser(peer, QStringLiteral("13800138032"), QStringLiteral("Peer-2026"), kPeerName);
    // The peer owns the group and the signed-in user is a plain member of it, which the false in
    // the member entry says.
    control.addGroup(group, kGroupName, peer, kPeerName, {ControlEndpoints::Member{kUid, kNickname, false}});
    // Friends both ways, so the chat's settings open the chat settings page.
    ContactEndpoints::of(service).addFriend(kUid, peer);
    // The second direction of the friendship. The service keeps each direction as its own entry,
    // so one call would leave the friendship one-sided.
    ContactEndpoints::of(service).addFriend(peer, kUid);
    SeedEndpoints &seeds = SeedEndpoints::of(service);
    // A short exchange, oldest first, one message at a time so each has its own text.
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    // The flag says who wrote the message: true for the signed-in user, false for the peer. The
    // order of the list is the order in time.
    const QList<std::pair<bool, QString>> chat = {
        {false, QStringLiteral("周六去爬山吗？Hiking on Saturday? ⛰️")},
        {true, kFromMe},
        {false, QStringLiteral("太好了 Great 🎉 我订了 8:30 的车")},
        {false, kLastFromPeer},
    };
    // Each message is seeded by a call of its own, one minute after the one before it. With the
    // start an hour ago, the four lie 60, 59, 58 and 57 minutes back.
    for (int i = 0; i < chat.size(); ++i) {
        SeedEndpoints::History history;
        history.chatType = 0;
        history.from = chat[i].first ? kUid : peer;
        history.to = chat[i].first ? peer : kUid;
        history.count = 1;
        history.text = chat[i].second;
        history.startDate = start + i * 60000;
        // A prefix per message, shot-0- to shot-3-, keeps the fingerprints of the separate calls
        // apart.
        history.fpPrefix = QStringLiteral("shot-%1-").arg(i);
        ASSERT_TRUE(seeds.seedHistory(history));
    }
    SeedEndpoints::History groupTalk;
    groupTalk.chatType = 2;
    groupTalk.from = peer;
    groupTalk.to = group;
    groupTalk.count = 1;
    groupTalk.text = kGroupMessage;
    // Ten minutes after the start, and so later than the chat's last message at three minutes. The
    // group is the conversation with the newest message.
    groupTalk.startDate = start + 10 * 60000;
    ASSERT_TRUE(seeds.seedHistory(groupTalk));
}

// Runs the program twice over the same home: once with a sign-in in the light theme, once from the
// kept sign-in in the dark one. The inner blocks matter, because the first session must be gone
// and the settings written before the second start reads them.
TEST_F(ScreensShotE2e, MessagesTabAndAnOpenChatInLightAndDarkHaveEveryGlyphAndColourEmoji)
{
    seed();
    {
        auto session = startProgram();
        signIn(*session);
        shootTheTabAndAChat(*session, QStringLiteral("light"));
        // The program has to quit before its preferences are edited from outside, otherwise it
        // would still be running with the old theme and could write the file again.
        ASSERT_TRUE(session->quit()) << session->lastError().toStdString();
    }
    // The kept sign-in brings the next start straight home, in the dark theme chosen meanwhile.
    const QString preferences = preferencesFile();
    // When no file was found, the message lists what the home does hold, which tells a different
    // file name from a program that saved nothing.
    ASSERT_FALSE(preferences.isEmpty()) << filesBelow(home).join(QLatin1Char(' ')).toStdString();
    {
        // QSettings writes to the disk at the latest when it is destroyed, so the block around it
        // ensures that the new theme is in the file before the program starts.
        QSettings settings(preferences, QSettings::IniFormat);
        settings.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    // No signIn here: the shared walk waits for the home shell at once, so a sign-in that was not
    // kept would fail this start.
    auto session = startProgram();
    shootTheTabAndAChat(*session, QStringLiteral("dark"));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
    // The dark pictures are darker as a whole than the light ones.
    for (const QString &page : {QStringLiteral("messages"), QStringLiteral("chat"),
                                QStringLiteral("chat-people-info"), QStringLiteral("group-composer")}) {
        // Reads the pictures back from the folder, where the first start's light ones still lie.
        // The margin of 60 is the same as in expectDarkerThanLight.
        const double light =
            meanLightness(QImage(QDir(shotDir).filePath(page + QStringLiteral("-light.png"))));
        const double dark = meanLightness(QImage(QDir(shotDir).filePath(page + QStringLiteral("-dark.png"))));
        EXPECT_LT(dark + 60, light) << page.toStdString();
    }
}

// A zone in which the local time is now at `hour` o'clock (POSIX TZ: the sign is west of UTC), so the
// program's "now" falls inside or outside the youth-mode rest period whatever time the test runs at.
QString zoneWithLocalHour(int hour)
{
    // Works with whole hours only. Taken from UTC, the result does not depend on the zone of the
    // machine that runs the test.
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    // Brings the difference into -12 to 11, and adding 36 keeps the left side of % positive. At 20
    // UTC with hour 12: (12 - 20 + 36) % 24 = 4, less 12 is -8, so the zone lies 8 hours west. At
    // 10 UTC with hour 12 it is 14 - 12 = 2, two hours east.
    const int east = ((hour - utcHour + 36) % 24) - 12;
    // The sign is turned round for the POSIX form: 8 hours west becomes TLV+8, 2 hours east
    // becomes TLV-2, and no difference becomes TLV+0.
    return QStringLiteral("TLV%1%2")
        .arg(east > 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::abs(east));
}

// Looks among the classes of everything shown, dialogs and panels included, while homeShown looks
// at the pages.
bool classShown(const QJsonObject &state, const QString &name)
{
    return SigninSession::classes(state).contains(name);
}

// Switches the mode on at noon and then starts the program again at eleven at night. The times
// come from the zone given to each start, and the second start relies on the setting the first one
// saved.
TEST_F(ScreensShotE2e, YouthModePagesTheirDialogAndTheLockPanelOverTheHomeShell)
{
    // The same options as startProgram() with a TZ value added, so that each start can have its
    // own time of day. The zone is worked out anew at each call, from the UTC time at that moment.
    const auto startAt = [&](int hour) {
        SigninSession::Options o;
        o.home = home;
        o.runtimeDir = runtime;
        o.apiBaseUrl = service.baseUrl();
        o.imEndpoint = service.imEndpoint();
        o.keychain = SigninSession::Keychain::secretService;
        o.extraEnvironment = {QStringLiteral("QT_QPA_PLATFORM=xcb"),
                              QStringLiteral("DISPLAY=") + display.name(),
                              QStringLiteral("TZ=") + zoneWithLocalHour(hour)};
        auto session = std::make_unique<SigninSession>(o);
        EXPECT_TRUE(session->startDriver()) << session->lastError().toStdString();
        return session;
    };
    // Answers the driver's reply instead of asserting, so the callers can check it in their own
    // place and see the line that failed.
    const auto resize = [](SigninSession &session) {
        return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                           {QStringLiteral("width"), 1100},
                                           {QStringLiteral("height"), 720}});
    };
    {
        // Noon: the settings page, off, then on.
        auto session = startAt(12);
        // Noon lies outside the rest period of 22:00 to 06:00 that the panel names, so the
        // settings can be reached in this first part.
        signIn(*session);
        ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
        ASSERT_TRUE(ok(resize(*session)));
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-settings")); })));
        const QJsonObject row = whenDone([&] { return session->click(QStringLiteral("未成年人模式")); });
        ASSERT_TRUE(ok(row)) << compact(row);
        // The page is known by the line shown while the mode is off. The longer explanation is
        // then looked for in the same state.
        const QJsonObject off = session->waitForState([](const QJsonObject &state) {
            return SigninSession::texts(state).contains(QStringLiteral("为未成年人提供适龄保护"));
        });
        ASSERT_TRUE(
            SigninSession::texts(off).contains(QStringLiteral("开启后将限制不适合未成年人的内容和功能。")));
        shootAndCheck(*session, QStringLiteral("youth-mode-off.png"));

        // Opens the dialog that asks for the guardian's password. The password goes into both
        // fields, found by their placeholder texts, and both must get the same digits for the mode
        // to be switched on.
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("开启未成年人模式")); })));
        ASSERT_TRUE(ok(whenDone(
            [&] { return session->type(QStringLiteral("请输入 4 位监护密码"), QStringLiteral("1234")); })));
        ASSERT_TRUE(ok(
            whenDone([&] { return session->type(QStringLiteral("请再次输入"), QStringLiteral("1234")); })));
        shootAndCheck(*session, QStringLiteral("youth-mode-enable-dialog.png"));

        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("开启")); })));
        // Waits for the text of the new state and for the dialog to be gone, because either may
        // come first and the next picture is meant to show the page alone.
        const QJsonObject on = session->waitForState([](const QJsonObject &state) {
            return SigninSession::texts(state).contains(QStringLiteral("未成年人模式已开启")) &&
                   !classShown(state, QStringLiteral("YouthModeDialog"));
        });
        ASSERT_TRUE(SigninSession::texts(on).contains(QStringLiteral("关闭未成年人模式"))) << compact(on);
        shootAndCheck(*session, QStringLiteral("youth-mode-on.png"));
        ASSERT_TRUE(session->quit()) << session->lastError().toStdString();
    }
    // Eleven at night: the next start comes home under the lock panel.
    auto session = startAt(23);
    // The home shell and the panel must be there in one and the same state. The first assertion
    // then names the panel and the second one the shell, so a failure tells which of them was
    // absent.
    const QJsonObject locked = session->waitForState([](const QJsonObject &state) {
        return homeShown(state) && classShown(state, QStringLiteral("YouthModeLockedPanel"));
    });
    ASSERT_TRUE(classShown(locked, QStringLiteral("YouthModeLockedPanel")))
        << session->lastError().toStdString();
    // Beneath the panel the start went on to the home shell (it once stayed on the launch page).
    ASSERT_TRUE(homeShown(locked)) << compact(locked);
    ASSERT_TRUE(ok(resize(*session)));
    // Read once after the resize, and both texts are checked in this one state.
    const QJsonObject shown = session->state();
    EXPECT_TRUE(SigninSession::texts(shown).contains(QStringLiteral("当前处于未成年人保护时段")));
    EXPECT_TRUE(SigninSession::texts(shown).contains(QStringLiteral("每日 22:00 至次日 06:00 为保护时段")));
    // The panel alone shows: its title, the reason and the button.
    shootAndCheck(*session, QStringLiteral("youth-mode-lock-panel.png"), 3);
    // The chat list beneath cannot be reached.
    EXPECT_FALSE(ok(session->click(QStringLiteral("rail-settings"))));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

// Gets one picture to fail and the next one to hang in its upload, so that both states of a
// picture message stand in one shot. The bucket belongs to this test process, which can refuse and
// hold uploads at will.
TEST_F(ScreensShotE2e, PicturesBeingUploadedAndFailedInAChat)
{
    seed();
    // The bucket lives on the service; it refuses the first picture and holds the second one's upload.
    SigninSession::Options o;
    o.home = home;
    o.runtimeDir = runtime;
    o.apiBaseUrl = service.baseUrl();
    o.imEndpoint = service.imEndpoint();
    o.keychain = SigninSession::Keychain::secretService;
    // Built by hand instead of by startProgram(), because the program also has to be told that its
    // bucket is on this service. Otherwise the two switches set on the bucket below would not
    // reach its uploads.
    o.extraEnvironment = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + display.name(),
                          QStringLiteral("TELVI_OSS_BUCKET_HOST=") + service.baseUrl()};
    auto session = std::make_unique<SigninSession>(o);
    ASSERT_TRUE(session->startDriver()) << session->lastError().toStdString();
    signIn(*session);
    ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
    ASSERT_TRUE(ok(session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                {QStringLiteral("width"), 1100},
                                                {QStringLiteral("height"), 720}})));
    // The answer is not used: clicking the row below is repeated until it works, and that result
    // is asserted.
    waitForRow(*session, kPeerName);
    ASSERT_TRUE(ok(whenDone([&] {
        return session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                            {QStringLiteral("text"), kPeerName}});
    })));
    waitForRow(*session, kLastFromPeer);

    // A picture of sky and hills, drawn here.
    const auto picture = [&](const QString &name, const QColor &sky) {
        QImage image(480, 640, QImage::Format_RGB32);
        image.fill(sky);
        QPainter painter(&image);
        painter.setBrush(QColor(0x3C, 0x8D, 0x4E));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(-120, 380, 520, 420));
        painter.drawEllipse(QRect(180, 430, 480, 400));
        painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
        painter.drawEllipse(QRect(330, 80, 90, 90));
        // The painter must be finished before the image is saved, because it still holds the image
        // until then.
        painter.end();
        const QString path = root.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    // Picks `path` through the "+" panel's album entry and the file dialog.
    const auto pick = [&](const QString &path) {
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("chat-plus-button")); })));
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("相册")); })));
        // "fileNameEdit" is the object name of the file name field in Qt's own file dialog. A full
        // path typed there selects the file whatever folder the dialog shows.
        const QJsonObject typed =
            whenDone([&] { return session->type(QStringLiteral("fileNameEdit"), path); });
        ASSERT_TRUE(ok(typed)) << compact(typed) << session->lastError().toStdString();
        // The first click may only close the name completer's popup: click until the dialog has gone.
        QJsonObject accepted;
        // Each round looks first and clicks afterwards, and a click never ends the wait by itself.
        // The next round decides whether the dialog has really gone, so a click that only closed
        // the completer is followed by another one.
        const bool closed = test_wait::until(
            [&] {
                // Both the dialog's class and its name field must have disappeared from the state
                // before the picture counts as picked.
                if (!SigninSession::classes(session->state()).contains(QStringLiteral("QFileDialog")) &&
                    !session->state()
                         .value(QStringLiteral("objects"))
                         .toArray()
                         .contains(QStringLiteral("fileNameEdit")))
                    return true;
                // The button carries the Chinese label or the English one, depending on whether
                // Qt's translation is loaded, so the second is tried when the first is not found.
                accepted = session->click(QStringLiteral("打开(O)"));
                if (!ok(accepted))
                    accepted = session->click(QStringLiteral("Open"));
                return false;
            },
            20000);
        ASSERT_TRUE(closed) << compact(accepted) << compact(session->state());
    };

    OssBucket &bucket = OssBucket::of(service);
    // Set before the picture is picked, since the upload begins as soon as the dialog is accepted.
    bucket.setRefusePuts(true);
    pick(picture(QStringLiteral("hills-evening.png"), QColor(0xF4, 0xA2, 0x61)));
    const QJsonObject failed = session->waitForState([](const QJsonObject &state) {
        return SigninSession::texts(state).contains(QStringLiteral("图片发送失败，请点击重试"));
    });
    ASSERT_TRUE(SigninSession::texts(failed).contains(QStringLiteral("图片发送失败，请点击重试")))
        << compact(failed);
    // Refusing is turned off before holding is turned on. If both were on, the second picture
    // could be refused like the first and would never wait.
    bucket.setRefusePuts(false);
    bucket.setHoldPuts(true);
    pick(picture(QStringLiteral("hills-noon.png"), QColor(0x8E, 0xC9, 0xF2)));
    // Exactly one held request means that the second picture's upload has arrived at the service
    // and stays open there.
    ASSERT_TRUE(test_wait::until([&] { return service.heldCount() == 1; }, 30000));
    // The toast of the first picture has gone; the second one's upload waits at its last percent.
    test_wait::until([&] {
        // The result of this wait is not checked. It only gives the toast time to go, so that it
        // does not lie over the chat in the shot.
        return !SigninSession::texts(session->state()).contains(QStringLiteral("图片发送失败，请点击重试"));
    });
    shootAndCheck(*session, QStringLiteral("chat-pictures-uploading-failed.png"));
    // The waiting upload is let go before the program is asked to quit, so that it does not have
    // to leave with a request still open.
    service.releaseHeld();
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

// The account forms a visitor meets before signing in: the SMS login counting down after a code was sent, the
// password reset opened from the login page, and the registration's password step after a real invite code
// and SMS code.
TEST_F(ScreensShotE2e, AccountFormsOfAVisitorHaveEveryGlyph)
{
    // This number belongs to no account on the service, as the registration needs. The SMS login
    // above it uses the number of the registered account instead.
    const QString newPhone = QStringLiteral("13700138099");
    AccountEndpoints &accounts = AccountEndpoints::of(service);
    auto session = startProgram();
    // Waits for a page by its class and answers the last state, found or not. Each caller
    // therefore checks the class again on what comes back.
    const auto pageShown = [&](const QString &page) {
        return session->waitForState(
            [&](const QJsonObject &state) { return SigninSession::pageClasses(state).contains(page); });
    };
    // The first command to a program that has just started, and so repeated until it is answered.
    // In the other tests the sign-in has already waited for the program by this point.
    const QJsonObject resized = whenDone([&] {
        return session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                            {QStringLiteral("width"), 1100},
                                            {QStringLiteral("height"), 720}});
    });
    ASSERT_TRUE(ok(resized)) << compact(resized);

    // The SMS login, a code sent and the count running.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("loginCodeLogin")); })));
    ASSERT_TRUE(SigninSession::pageClasses(pageShown(QStringLiteral("CodeLogin")))
                    .contains(QStringLiteral("CodeLogin")));
    ASSERT_TRUE(ok(whenDone([&] { return session->type(QStringLiteral("codeLoginPhone"), kPhone); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("smsCodeButton")); })));
    // The code at the service proves that the request arrived. The running count is looked for
    // afterwards, as it follows from the accepted request.
    ASSERT_TRUE(test_wait::until([&] { return accounts.smsCodes().latest(kPhone).has_value(); }, 20000));
    // The label contains the seconds left, so it changes all the time. The texts are joined and
    // searched for the fixed part behind the number.
    const QJsonObject counting = session->waitForState([](const QJsonObject &state) {
        return SigninSession::texts(state).join(QLatin1Char('|')).contains(QStringLiteral("s后重发"));
    });
    ASSERT_TRUE(SigninSession::texts(counting).join(QLatin1Char('|')).contains(QStringLiteral("s后重发")))
        << session->lastError().toStdString();
    shootAndCheck(*session, QStringLiteral("code-login-countdown.png"));

    // The password reset, signed out: an empty field to type the number in.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("codeLoginPasswordLogin")); })));
    // The reset page is reached from the password login, which is why the step before this one
    // leaves the SMS login.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("loginForget")); })));
    ASSERT_TRUE(SigninSession::pageClasses(pageShown(QStringLiteral("ResetPsw1")))
                    .contains(QStringLiteral("ResetPsw1")));
    // A short page: title, subtitle, back arrow, clear mark and button.
    shootAndCheck(*session, QStringLiteral("reset-password-signed-out.png"), 5);

    // Registration up to its password step.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("authFormBack")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("loginRegister")); })));
    ASSERT_TRUE(ok(whenDone(
        [&] { return session->type(QStringLiteral("registerInviteField"), QStringLiteral("888888")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("registerInviteSubmit")); })));
    // The field of the registration's SMS step (the code login below it is hidden).
    ASSERT_TRUE(ok(whenDone([&] { return session->type(QStringLiteral("codeLoginPhone"), newPhone); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("smsCodeButton")); })));
    ASSERT_TRUE(test_wait::until([&] { return accounts.smsCodes().latest(newPhone).has_value(); }, 20000));
    // No message is really sent. The code is read from the service's own record, which holds a
    // value here because the wait above has ended with one.
    const QString code = accounts.smsCodes().latest(newPhone)->code;
    ASSERT_TRUE(ok(whenDone([&] { return session->type(QStringLiteral("codeLoginCode"), code); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("codeLoginSubmit")); })));
    // As with a normal login, the terms have to be accepted before the program goes on to the
    // password step.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("已阅读并同意")); })));
    ASSERT_TRUE(SigninSession::pageClasses(pageShown(QStringLiteral("RegisterPassword")))
                    .contains(QStringLiteral("RegisterPassword")));
    // The password is typed once, so the picture shows the step with its field filled in and not
    // yet submitted.
    ASSERT_TRUE(ok(whenDone(
        [&] { return session->type(QStringLiteral("registerPassword"), QStringLiteral("Shots-2026!")); })));
    shootAndCheck(*session, QStringLiteral("register-password.png"));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

// A friend's profile opened from the chat settings in the detail pane, its settings page, and the own QR code
// in the me pane, in the light theme and then the dark one.
TEST_F(ScreensShotE2e, AFriendsProfileItsSettingsAndMyQrCodeInLightAndDark)
{
    // Friend and messages are seeded first; the moments added below belong to the same peer, uid
    // 90032.
    seed();
    // Moments whose pictures the service does not have: the previews show their stand-in boxes.
    QList<Json> posts;
    // Two posts with two pictures each. The addresses lie under a path for which this test sets up
    // nothing, so the previews end in the same state on each run.
    for (int i = 0; i < 2; ++i)
        posts << Json{
            {"postType", "2"},
            {"fileUrls",
             Json::array({(service.baseUrl() + QStringLiteral("/none/%1a.jpg").arg(i)).toStdString(),
                          (service.baseUrl() + QStringLiteral("/none/%1b.jpg").arg(i)).toStdString()})}};
    NotesEndpoints::of(service).setPosts(QStringLiteral("90032"), posts);
    // The walk through the three pages, run once per theme. It takes the whole way from the chat
    // list, because the second start begins on the home shell again.
    const auto shootContactPages = [&](SigninSession &session, const QString &theme) {
        ASSERT_TRUE(homeShown(session.waitForState(homeShown))) << session.lastError().toStdString();
        ASSERT_TRUE(ok(session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                   {QStringLiteral("width"), 1100},
                                                   {QStringLiteral("height"), 720}})));
        const QStringList rows = waitForRow(session, kPeerName);
        ASSERT_TRUE(anyContains(rows, kPeerName)) << rows.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(ok(whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), kPeerName}});
        })));
        const QStringList messages = waitForRow(session, kLastFromPeer);
        ASSERT_TRUE(anyContains(messages, kLastFromPeer)) << messages.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("chat-settings")); })));
        // The class may come before the data, so the name of the peer is waited for as well. The
        // avatar that is clicked next belongs to this page.
        const QJsonObject people = session.waitForState([&](const QJsonObject &state) {
            return classShown(state, QStringLiteral("ChatPeopleInfo")) &&
                   SigninSession::texts(state).contains(kPeerName);
        });
        ASSERT_TRUE(classShown(people, QStringLiteral("ChatPeopleInfo"))) << compact(people);
        const QJsonObject tapped =
            whenDone([&] { return session.click(QStringLiteral("peopleInfoAvatar")); });
        ASSERT_TRUE(ok(tapped)) << compact(tapped);
        // The button text appears on the profile of a friend. It is waited for together with the
        // class, and the row for the remark is then checked in the same state.
        const QJsonObject profile = session.waitForState([](const QJsonObject &state) {
            return classShown(state, QStringLiteral("FriendInfo")) &&
                   SigninSession::texts(state).contains(QStringLiteral("发消息"));
        });
        ASSERT_TRUE(SigninSession::texts(profile).contains(QStringLiteral("设置备注描述")))
            << compact(profile);
        shootAndCheck(session, QStringLiteral("friend-info-%1.png").arg(theme));

        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("friendInfoMore")); })));
        const QJsonObject settings = session.waitForState([](const QJsonObject &state) {
            return SigninSession::texts(state).contains(QStringLiteral("设为标星用户"));
        });
        ASSERT_TRUE(SigninSession::texts(settings).contains(QStringLiteral("加入黑名单")))
            << compact(settings);
        // The settings page has few texts, so 3 are enough here. The QR code page below asks for 4
        // for the same reason.
        shootAndCheck(session, QStringLiteral("friend-info-set-%1.png").arg(theme), 3);

        // Leaves the chat's pages by the rail on the left, so no step back through the profile and
        // the settings is needed.
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("rail-me")); })));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("my-menu-qrCode")); })));
        const QJsonObject code = session.waitForState([](const QJsonObject &state) {
            return classShown(state, QStringLiteral("MyQrcode")) &&
                   SigninSession::texts(state).contains(QStringLiteral("扫一扫，加我为好友"));
        });
        ASSERT_TRUE(classShown(code, QStringLiteral("MyQrcode"))) << compact(code);
        shootAndCheck(session, QStringLiteral("my-qrcode-%1.png").arg(theme), 4);
    };
    {
        auto session = startProgram();
        signIn(*session);
        shootContactPages(*session, QStringLiteral("light"));
        ASSERT_TRUE(session->quit()) << session->lastError().toStdString();
    }
    const QString preferences = preferencesFile();
    ASSERT_FALSE(preferences.isEmpty()) << filesBelow(home).join(QLatin1Char(' ')).toStdString();
    {
        // Edited after the first program has quit and written out at the end of the block, before
        // the second one reads it.
        QSettings settings(preferences, QSettings::IniFormat);
        settings.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    auto session = startProgram();
    shootContactPages(*session, QStringLiteral("dark"));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
    // The three pages of the walk, each saved under the same name with the theme behind it, are
    // compared pair by pair.
    for (const QString &page :
         {QStringLiteral("friend-info"), QStringLiteral("friend-info-set"), QStringLiteral("my-qrcode")}) {
        const double light =
            meanLightness(QImage(QDir(shotDir).filePath(page + QStringLiteral("-light.png"))));
        const double dark = meanLightness(QImage(QDir(shotDir).filePath(page + QStringLiteral("-dark.png"))));
        EXPECT_LT(dark + 60, light) << page.toStdString();
    }
}

// Post bodies and comments as a reader sees them on a real X server: a text with every token kind (a mention,
// a topic, a reply marker, an emoji token, a stray "@" and markup-looking user text) and a long text folded
// and opened, light and dark. The test process itself runs offscreen, so a copy of it draws them on an Xvfb
// display and grabs them from the X server's screen.
class MarkupShotsOnX : public ::testing::Test {
protected:
    // Empty in a normal run and set in the copy. It is asked first by both tests below, so that of
    // the two exactly one does its work in any process.
    static QString childShotDir() { return qEnvironmentVariable("TELVI_MARKUP_SHOT_DIR"); }

    // One text that holds each kind of token side by side, together with things that merely look
    // like markup. The reply marker ends at the ": ", which the drawing test uses to find the end
    // of its selection.
    static const QString &postBody()
    {
        static const QString body =
            QStringLiteral(u"回复 \u27EC{\"userId\":\"7\",\"name\":\"小李\"}\u27ED: 周末一起去 "
                           u"#{\"name\":\"徒步\",\"id\":\"5\",\"type\":\"2\"} 吗？"
                           u"@{\"name\":\"王芳\",\"userId\":\"12\"} 记得带水 \u300E微笑\u300F "
                           u"<b>not bold</b> &amp; mail a@b.com 😀");
        return body;
    }

    // Six numbered paragraphs, long enough to be folded at three lines in the window used below,
    // and a mention at the end, so the hidden part holds a token as well.
    static QString longText()
    {
        QString text;
        for (int i = 1; i <= 6; ++i)
            text +=
                QStringLiteral("第%1段：沿着山脊走到观景台，大约两个小时 — the ridge walk, about two hours. ")
                    .arg(i);
        return text + QStringLiteral(R"(@{"name":"Ann","userId":"12"} )");
    }

    // Pixels within a small distance of `colour`.
    static int pixelsNear(const QImage &image, QColor colour)
    {
        // The distance is the sum of the differences in red, green and blue. For the colour (35,
        // 67, 105) a pixel of (45, 77, 115) is 30 away and counts, while (50, 82, 120) is 45 away
        // and does not. The room takes in the smoothed edges of letters.
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    40)
                    ++n;
            }
        }
        return n;
    }
};

// The checking half of the pair. It runs in the normal test process, has the other half drawn by a
// copy, and then looks at colours in the two pictures, which can be seen there only if the tokens
// were painted as tokens.
TEST_F(MarkupShotsOnX, TokensAndFoldedTextInLightAndDark)
{
    // Keeps a process that already is the copy from starting a further one, whatever filter it was
    // given.
    if (!childShotDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const char *const names[] = {"markup"};
    // The suite and test name must match the drawing test below letter for letter, since they
    // become the copy's filter.
    const ShotsFromACopy shots = drawShotsInACopyOnX(
        "TELVI_MARKUP_SHOT_DIR", QStringLiteral("MarkupShotsOnX.DrawnOnTheXServer"), shotFiles(names, true));
    // The skip reason has to be looked at before the failure. On a machine without Xvfb the
    // pictures are absent for a good reason, and the checks after it would all fail.
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    const QImage light = shots.at(QStringLiteral("markup-light.png"));
    const QImage dark = shots.at(QStringLiteral("markup-dark.png"));
    // The fixed size of the window drawn below. It holds as long as one unit of the window is one
    // pixel of the screen.
    EXPECT_EQ(light.size(), QSize(480, 560));
    expectDarkerThanLight(shots, names);
    for (const QImage *image : {&light, &dark}) {
        // The mention and topic colour, the reply grey and the fold link's blue are all on screen.
        EXPECT_GT(pixelsNear(*image, QColor::fromRgba(0xFF234369)), 20);
        EXPECT_GT(pixelsNear(*image, QColor::fromRgba(0xFFADADAD)), 20);
        // The counts need to exceed only 20 pixels, as they ask whether a colour is there and not
        // how much of it. Thin letters cover few pixels in their full colour.
        EXPECT_GT(pixelsNear(*image, QColor::fromRgba(0xFF0063FF)), 20);
    }
}

// The drawing half. In each theme it shows a post and the same long text folded and opened, checks
// what the widgets say about themselves, and saves what the X server shows.
TEST_F(MarkupShotsOnX, DrawnOnTheXServer)
{
    if (childShotDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    // Chinese is loaded explicitly, because the labels of the fold links are compared with Chinese
    // texts below, whatever language the machine has.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // The theme is set before the window is made, so its widgets are built with the colours of
    // that theme. The window goes out of scope at the end of each round.
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QWidget window;
        window.setPalette(themes.currentTheme().palette());
        // The plain widget has to fill its own background; otherwise the theme's window colour
        // would not be in the picture and the dark one might not be darker.
        window.setAutoFillBackground(true);
        window.setFixedSize(480, 560);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(18);
        auto *post = new SpecialTextView(&window);
        post->setText(postBody());
        post->setSelectionEnabled(true);
        layout->addWidget(post);
        auto *folded = new ExpandableMoreTextField({}, longText(), std::nullopt, &window);
        layout->addWidget(folded);
        // The same text as above, opened before it is shown, so one picture has both states of the
        // fold.
        auto *open = new ExpandableMoreTextField({}, longText(), std::nullopt, &window);
        open->toggle();
        layout->addWidget(open);
        layout->addStretch(1);
        window.show();
        ASSERT_TRUE(
            test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        // The selection shows too: from the start through the reply marker.
        post->setSelection(0, static_cast<int>(postBody().indexOf(QStringLiteral(": "))));
        // Lets the pending layout and paint events run. The checks of the line counts and the
        // picture need the widgets in their final layout.
        test_wait::drain();
        ASSERT_TRUE(folded->needsMore());
        EXPECT_EQ(folded->moreLink()->text(), QStringLiteral("查看更多"));
        EXPECT_EQ(open->moreLink()->text(), QStringLiteral("收起"));
        // Three is the folded height in lines. The opened copy of the same text must have more,
        // which shows that the fold really hides something at this width.
        EXPECT_EQ(folded->textView()->currentLayout().lineCount(), 3);
        EXPECT_GT(open->textView()->currentLayout().lineCount(), 3);

        // Every shown character has a glyph in the fonts of this X server.
        for (const SpecialTextView *view : {post, open->textView()}) {
            // A second layout of the text that is shown, in the view's font, made only to get at
            // its glyphs. In a font, glyph 0 is the box drawn for a character it does not have, so
            // a 0 means that neither the font nor its fallbacks know the character.
            QTextLayout probe(view->currentLayout().shownText(), view->font());
            probe.beginLayout();
            probe.createLine();
            probe.endLayout();
            for (const QGlyphRun &run : probe.glyphRuns()) {
                for (const quint32 glyph : run.glyphIndexes())
                    EXPECT_NE(glyph, 0u) << "a character without a glyph";
            }
        }

        // Grabbed from the X server's screen and not rendered by the widget, so the picture is
        // what a person would see. The window must be exposed for that, which was waited for
        // above.
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        const QString name =
            QStringLiteral("markup-%1.png").arg(darkMode ? QStringLiteral("dark") : QStringLiteral("light"));
        // The name must be one of those the checking test asked for, or the parent reports it as
        // not drawn.
        ASSERT_TRUE(shot.save(QDir(childShotDir()).filePath(name)));
    }
}

// A place the peer shared, opened from the chat: the location page in the messages pane, its map drawn
// from the stand-in service's tiles (each a flat colour), the pin on the place and the zoom card.
TEST_F(ScreensShotE2e, ASharedPlaceOnTheTileMapInTheMessagesPane)
{
    // The peer and the chat must exist before the shared place is stored into that chat below.
    seed();
    const QString title = QStringLiteral("国家体育场 鸟巢");
    MessageEndpoints::Message shared;
    shared.fp = QStringLiteral("shot-location");
    shared.chatType = 0;
    shared.senderId = QStringLiteral("90032");
    shared.targetId = kUid;
    shared.senderDisplayName = kPeerName;
    shared.msgType = 8;
    // The place travels as JSON in the message's text. Its title is the text by which the row is
    // found later, and its address is looked for on the page that opens.
    shared.text = QStringLiteral(R"({"title":"国家体育场 鸟巢","address":"北京市朝阳区国家体育场南路1号",)"
                                 R"("latitude":39.99157,"longitude":116.39046,"coordinateSystem":"wgs84"})");
    // Five minutes after the start used by seed(), so the place comes after the last text of the
    // chat, which lies three minutes after it, and before the group's message at ten.
    shared.date = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000 + 5 * 60000;
    // The store answers how many messages it took, so a message that was turned away would stop
    // the test here and not later as a row that never shows.
    ASSERT_EQ(MessageEndpoints::of(service).storeMessages({shared}), 1);

    // One set of options for both starts. The shared home is essential here: the tiles that the
    // first start saved are found there by the second.
    SigninSession::Options o;
    o.home = home;
    o.runtimeDir = runtime;
    o.apiBaseUrl = service.baseUrl();
    o.imEndpoint = service.imEndpoint();
    o.keychain = SigninSession::Keychain::secretService;
    o.extraEnvironment = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + display.name(),
                          QStringLiteral("TELVI_MAP_TILE_HOST=") + service.baseUrl()};
    // Opens the place from the chat and shoots the page, in the theme the program runs in.
    const auto shootThePlace = [&](SigninSession &session, const QString &theme, bool fetchesTiles) {
        // Taken before the chat is opened, so any tile asked for by this start would raise the
        // number compared at the end.
        const qsizetype fetchedBefore = MapTiles::of(service).fetches().size();
        ASSERT_TRUE(homeShown(session.waitForState(homeShown))) << session.lastError().toStdString();
        ASSERT_TRUE(ok(session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                   {QStringLiteral("width"), 1100},
                                                   {QStringLiteral("height"), 720}})));
        waitForRow(session, kPeerName);
        ASSERT_TRUE(ok(whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), kPeerName}});
        })));
        const QStringList rows = waitForRow(session, title);
        ASSERT_TRUE(anyContains(rows, title)) << rows.join(QLatin1Char('|')).toStdString();
        // The peer's card lies left in its row, after the avatar.
        const QJsonObject opened = whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), title},
                                               {QStringLiteral("x"), 160}});
        });
        ASSERT_TRUE(ok(opened)) << compact(opened);
        // The map's class is waited for, and the address is then checked in the state that ended
        // the wait.
        const QJsonObject page = session.waitForState(
            [](const QJsonObject &state) { return classShown(state, QStringLiteral("LocationTileMap")); });
        ASSERT_TRUE(classShown(page, QStringLiteral("LocationTileMap"))) << compact(page);
        EXPECT_TRUE(SigninSession::texts(page).contains(QStringLiteral("北京市朝阳区国家体育场南路1号")));
        // The tiles of the view arrive, each asked for with the viewer's User-Agent.
        MapTiles &tiles = MapTiles::of(service);
        // The list of fetches belongs to the service and goes on over both starts. The second pass
        // therefore meets this at once, with the tiles of the first one.
        ASSERT_TRUE(test_wait::until([&] { return tiles.fetches().size() >= 12; }, 30000));
        for (const MapTiles::Fetch &fetch : tiles.fetches())
            EXPECT_EQ(fetch.userAgent, QByteArray("MarvoDesktop/2.0 (interactive location viewer)"));
        const QString name = QStringLiteral("location-map-%1.png").arg(theme);
        shootAndCheck(session, name, 3);
        // The picture is made of tiles of zoom 16 around the place.
        const QImage shot(QDir(shotDir).filePath(name));
        // Counts the points whose colour belongs to a tile. Each tile is one flat colour from
        // which tileOf finds its place again, so a pixel proves that the right zoom was drawn and
        // not merely some picture.
        int tilePixels = 0;
        for (int y = 0; y < shot.height(); y += 8) {
            for (int x = 0; x < shot.width(); x += 8) {
                const std::optional<MapTiles::Tile> tile = MapTiles::tileOf(shot.pixelColor(x, y));
                tilePixels += tile && tile->z == 16 ? 1 : 0;
            }
        }
        // Every eighth pixel in both directions is looked at, hence the division by 64; the 4 is
        // the quarter. For 1100 x 720 that makes 792000 / 64 / 4 = 3093 points that have to be
        // exceeded.
        EXPECT_GT(tilePixels, shot.width() * shot.height() / 64 / 4)
            << "a quarter of the window or more is map";
        // Checked at the very end, after the page was drawn and counted, so that a late request
        // would still be noticed.
        if (!fetchesTiles)
            EXPECT_EQ(tiles.fetches().size(), fetchedBefore) << "every tile came from the disk cache";
    };
    {
        auto session = std::make_unique<SigninSession>(o);
        ASSERT_TRUE(session->startDriver()) << session->lastError().toStdString();
        signIn(*session);
        shootThePlace(*session, QStringLiteral("light"), true);
        ASSERT_TRUE(session->quit()) << session->lastError().toStdString();
    }
    // The next start comes home signed in, in the dark theme; the tiles come from the cache this time.
    const QString preferences = preferencesFile();
    // The kept preferences are also where the dark theme for the second start is written, so there
    // is no point in going on without them.
    ASSERT_FALSE(preferences.isEmpty()) << filesBelow(home).join(QLatin1Char(' ')).toStdString();
    {
        QSettings settings(preferences, QSettings::IniFormat);
        settings.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    auto session = std::make_unique<SigninSession>(o);
    ASSERT_TRUE(session->startDriver()) << session->lastError().toStdString();
    // The tiles were saved by the start before, and this one has to show the same map without
    // asking for any.
    shootThePlace(*session, QStringLiteral("dark"), false);
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

} // namespace

} // namespace screens_shot_e2e_test

// A meeting room drawn on a real X server in light and dark: the owner's room with six of its eight seats
// taken (one speaker, one muted seat), audience and the countdown; the more panel; the minimised meeting's
// floating window over a page; the leave dialog. A copy of this program draws them against its own stand-in
// service and media rooms.
#include "app/components/confirm_dialog.h"
#include "app/components/floating_room_window.h"
#include "app/components/overlay_host.h"
#include "app/views/voice_live/view/admin_dialogs.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "app/views/voice_live/view/live_chat_input_sheet.h"
#include "app/views/voice_live/view/seat_dialogs.h"
#include "tests/meeting_room/meeting_room_test_fixture.h"

#include <QPushButton>
#include <QTest>

namespace screens_shot_e2e_test {
namespace {

using meeting_room_test::kCode;
using voice_live::LiveController;

// The checking test builds its list of files from these names, while the drawing test saves under
// literal names. A shot that is renamed in one place only is reported as not drawn.
const char *const kMeetingShotNames[] = {"meeting-room",        "meeting-more",       "meeting-floating",
                                         "meeting-leave",       "meeting-chat-input", "meeting-chat-emoji",
                                         "meeting-seat-sheet",  "meeting-invitation", "meeting-admins",
                                         "meeting-admin-picker"};

// The folder for this suite's pictures and at once the sign that the process is the copy. Each
// suite reads a variable of its own, so a copy started for one suite leaves the others skipped.
QString meetingShotChildDir()
{
    return qEnvironmentVariable("TELVI_MEETING_SHOT_DIR");
}

class MeetingShotsOnX : public meeting_room_test::MeetingRoomTest {};

// Ten names in two themes make twenty pictures from a single copy. Their size is checked one by
// one, while the brightness is compared for one page only.
TEST_F(MeetingShotsOnX, RoomPanelFloatingWindowAndLeaveDialogInLightAndDark)
{
    // The copy carries the variable, and this test has nothing to do there.
    if (!meetingShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const ShotsFromACopy shots =
        drawShotsInACopyOnX("TELVI_MEETING_SHOT_DIR", QStringLiteral("MeetingShotsOnX.DrawnOnTheXServer"),
                            shotFiles(kMeetingShotNames, true));
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    for (const char *name : kMeetingShotNames) {
        for (const char *theme : {"light", "dark"}) {
            const QImage image =
                shots.at(QStringLiteral("%1-%2.png").arg(QLatin1String(name), QLatin1String(theme)));
            // The size of the window that the drawing half fixes. A null image for a name that was
            // not read would fail here as well.
            EXPECT_EQ(image.size(), QSize(400, 760)) << name << " " << theme;
        }
    }
    // The page under the floating window follows the theme; the room keeps its own background.
    const char *const themed[] = {"meeting-floating"};
    expectDarkerThanLight(shots, themed);
}

// Sets the meeting up on the service once and then goes through the room, its sheets and the
// floating window in both themes. Within a round the order counts: each sheet has to be closed
// before the next is opened, and the meeting must still be connected when it is minimised.
TEST_F(MeetingShotsOnX, DrawnOnTheXServer)
{
    if (meetingShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    using namespace std::chrono_literals;
    // Without transitions a page is in its final place as soon as it is pushed, so no picture
    // catches it half-way.
    Navigator::setTransitionDurationMs(0);
    // Six of eight seats taken: Cat speaks on 2, seat 3 is muted; two more people listen.
    annOpens();
    // The user id, phone number and name of those who join beside Bob and Cat, whom the fixture
    // provides.
    const char *const people[][3] = {{"d1", "13800000004", "Dan"},
                                     {"e1", "13800000005", "Eve"},
                                     {"f1", "13800000006", "Fay"},
                                     {"g1", "13800000007", "Gus"}};
    // The position in this list decides the seat. Bob gets seat 1, Cat 2, Dan 3, Eve 4, Fay 5 and
    // Gus 6, so the seats 7 and 8 stay free for the seat sheet and the invitation below.
    QList<User> seated{bob, cat};
    for (const auto &p : people)
        seated << account_users::add(dev(), p[0], p[1], p[2]);
    for (int i = 0; i < seated.size(); ++i)
        joins(seated[i], QString::number(i + 1));
    // Done after the joins, so that seat 3 already has Dan on it when it is muted.
    annMutes(QStringLiteral("3"));
    // An end 200 seconds ahead is near enough for the room to show its countdown, which is
    // asserted before the first picture. It is counted from the clock of the app and not from the
    // system's.
    ASSERT_TRUE(meetings().changeRoom(
        kCode,
        Json{{"lastEndTime", MeetingEndpoints::timeText(app_clock::nowMs() + 200'000).toStdString()}}));

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        const QString theme = darkMode ? QStringLiteral("dark") : QStringLiteral("light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // The host holds the navigator as its content, so that the floating window of the
        // minimised meeting can lie above the pages instead of being one of them.
        OverlayHost window;
        window.setPalette(themes.currentTheme().palette());
        window.setFixedSize(400, 760);
        auto *navigator = new Navigator;
        window.setContent(navigator);
        // Made the root navigator, which the room and its dialogs use to open their sheets; the
        // checks below look for those sheets on it.
        navigator->setRoot(true);
        // A page of the app to lie under the meeting. It is covered by the room at first and
        // appears again when the room is minimised, which is the only shot where the theme shows.
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        auto *rows = new QVBoxLayout(page);
        for (const char *line :
             {"产品周会 · 会议中", "Bob: 收到，马上到", "Cat: 我先把材料发群里", "Dan: 好的"}) {
            auto *row = new QLabel(QString::fromUtf8(line), page);
            row->setFixedHeight(56);
            rows->addWidget(row);
        }
        rows->addStretch(1);
        navigator->pushPage(page, Navigator::Transition::none);
        window.show();
        ASSERT_TRUE(
            test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

        // The requests that follow are made as the owner. The helpers above acted for other
        // people, so the user has to be set again in each round.
        as(ann);
        voice_live::RoomSettingsChange notice;
        notice.roomNotice = QStringLiteral("欢迎参加产品周会");
        // The room's notice is stored before the room is entered, so the page gets it with the
        // first information it loads.
        ASSERT_TRUE(run(api().setLiveRoom(roomNo, notice)).isSuccess());
        auto *screen = new voice_live::LiveAudioRoom(true, roomNo, kCode);
        navigator->pushPage(screen, Navigator::Transition::none);
        // Waits for the media room to be connected and for the controller to hold that same room.
        // Comparing the two guards the second round against a room left from the first.
        ASSERT_TRUE(test_wait::until([&] {
            return room() && room()->state() == MediaRoom::State::connected && LiveController::instance() &&
                   LiveController::instance()->room() == room();
        }));
        oneSecond();
        // The seats came from the service; these calls bring the same people into the media room.
        // Both are needed, as the one says who sits where and the other who is present.
        for (const User &u : seated)
            room()->join(u.uid, u.nickname + QStringLiteral("_1"));
        // Two more people who have no seat, so the room shows an audience beside the seated ones.
        room()->join(QStringLiteral("x1"), QStringLiteral("Xia_1"));
        room()->join(QStringLiteral("y1"), QStringLiteral("Yun_0"));
        // Cat and the owner are given a level, so their seats are drawn as speaking. The events
        // are then run and the clock moved on before the picture is taken.
        room()->setSpeakers({{cat.uid, 0.6}, {ann.uid, 0.4}});
        test_wait::drain();
        advance(200ms);
        // The label itself could be visible inside a hidden box, so its parent is asked.
        ASSERT_FALSE(screen->countdownLabel()->parentWidget()->isHidden());
        // Runs the pending events and saves the screen under the given name and the theme of this
        // round. It asserts, so it must stay a lambda without a result.
        const auto shoot = [&](const char *name) {
            test_wait::drain();
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(
                shot.save(QDir(meetingShotChildDir())
                              .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), theme))));
        };
        shoot("meeting-room");
        // The chat input sheet over the room's lines (an entrance, a notice, a gift to two, texts).
        Json gift{{"giftName", "一二三四五六七八九"},
                  {"giftNum", "3"},
                  {"fromUserId", cat.uid.toStdString()},
                  {"fromUserName", "Cat"},
                  {"toUserId", (bob.uid + "," + seated[2].uid).toStdString()},
                  {"toUserName", "Bob,Dan"}};
        // The gift is JSON inside JSON: the record is first turned into a text and then put into
        // the envelope as its content. The receivers' ids and names are lists with commas in the
        // same order, Bob first and then Dan, who is seated[2].
        Json giftEnvelope{
            {"msgType", 4}, {"content", gift.dump()}, {"userId", cat.uid.toStdString()}, {"nickName", "Cat"}};
        // Sent into the media room as data from Cat, so it takes the way a gift of another person
        // takes and ends as a line in the room.
        room()->sendData(cat.uid, QByteArray::fromStdString(giftEnvelope.dump()), QString(), false);
        run(LiveController::instance()->sendChatMessage(QStringLiteral("大家好，今天过一下下周的排期")));
        // The sheet is opened by a real click on the pill, and it is waited for because it is
        // built after the click.
        QTest::mouseClick(screen->inputPill(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return screen->inputSheet() != nullptr; }));
        shoot("meeting-chat-input");
        // The same sheet is still open. Only the controller's state changes, and the next picture
        // shows the panel that follows from it.
        LiveController::instance()->setShowEmoji(true);
        shoot("meeting-chat-emoji");
        // The sheet must be gone before a seat is tapped, since the next step looks at the
        // navigator's topmost widget.
        screen->inputSheet()->dismiss();
        test_wait::drain();
        // The owner's sheet of a free seat (seat 7), an invitation to a seat, the admin list and its picker
        // with two seated people picked.
        screen->tapSeat(6);
        // Seats are counted from 0 here, so the 6 tapped above is seat 7, the first free one. A
        // different widget on top, such as the sheet of a person, makes the cast null and the
        // assertion fail.
        auto *seatSheet = qobject_cast<voice_live::DialogMicSetView *>(navigator->topWidget());
        ASSERT_TRUE(seatSheet);
        shoot("meeting-seat-sheet");
        navigator->removeRoute(seatSheet);
        // The controller's signal is raised directly instead of having another client send an
        // invitation. The room reacts to it in the same way, and the dialog then appears on the
        // navigator.
        emit LiveController::instance()->seatInvitation(QStringLiteral("Bob"), QStringLiteral("7"));
        ASSERT_TRUE(test_wait::until(
            [&] { return qobject_cast<voice_live::DialogInviteMicView *>(navigator->topWidget()); }));
        shoot("meeting-invitation");
        // Declined and not accepted, so the owner does not change seats and the later pictures
        // show the same room.
        qobject_cast<voice_live::DialogInviteMicView *>(navigator->topWidget())->decline();
        test_wait::drain();
        auto *admins = new voice_live::DialogAdminListView(LiveController::instance());
        navigator->showBottomSheetEntry(admins);
        // The list is loaded to its end before the picture, which otherwise might show it empty.
        run(admins->load());
        shoot("meeting-admins");
        admins->openPicker();
        // The picker lies over the list and must be the topmost widget now; its two picks are made
        // by position among the people it offers.
        auto *picker = qobject_cast<voice_live::DialogAdminAddView *>(navigator->topWidget());
        ASSERT_TRUE(picker);
        picker->tapSeat(0);
        picker->tapSeat(1);
        shoot("meeting-admin-picker");
        // Taken away from the top downwards, first the picker and then the list it was opened
        // from.
        navigator->removeRoute(picker);
        navigator->removeRoute(admins);
        test_wait::drain();
        // The panel is opened for its picture, and the choice to leave is then made from it, which
        // brings up the question.
        screen->openMorePanel();
        shoot("meeting-more");
        screen->chooseLeave();
        ASSERT_TRUE(test_wait::until([&] { return qobject_cast<ConfirmDialog *>(navigator->topWidget()); }));
        shoot("meeting-leave");
        // The question is cancelled, for the meeting has to go on: the next step minimises it.
        qobject_cast<ConfirmDialog *>(navigator->topWidget())->cancelButton()->click();
        test_wait::drain();
        screen->minimize();
        // The floating window is held by the room's class and not by the page, which has left the
        // navigator by now.
        ASSERT_TRUE(voice_live::LiveAudioRoom::floatingWindow());
        shoot("meeting-floating");
        // Ends the meeting before the window goes out of scope, so the round in the other theme
        // opens a room of its own.
        run(LiveController::instance()->disconnect());
        test_wait::drain();
    }
}

} // namespace
} // namespace screens_shot_e2e_test

// The people pickers and the collected messages, drawn on a real X server in light and dark: the forward
// picker with two conversations ticked, the card picker with its letters and index bar, and the collections
// with a card of every kind. A copy of this program draws them (against a stand-in service of its own).
namespace screens_shot_e2e_test {
namespace {

// The drawing test loops over these same names and picks the page by them, so a new name needs a
// branch of its own there; without one it would fall to the collections.
const char *const kPickerShotNames[] = {"picker-forward", "picker-card", "collect"};

// Adds to the plain HTTP fixture what the two halves share: the switch between them, the colour
// count for the checks and a picture served by the bucket for the drawing.
class PickerShotsOnX : public HttpTestBase {
protected:
    static QString childShotDir() { return qEnvironmentVariable("TELVI_PICKER_SHOT_DIR"); }

    // Sums the differences of the three channels and counts what stays below 40. Letters have
    // smoothed edges, so an exact comparison would find few pixels.
    static int pixelsNear(const QImage &image, QColor colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    40)
                    ++n;
            }
        }
        return n;
    }

    // A picture the stand-in service's bucket serves, in one colour with a darker band.
    QString servedPicture(const QString &key, QColor colour, QSize size)
    {
        // Encodes the picture in memory and puts it into the bucket of this process, so that the
        // page fetches it over HTTP like any other. The band covers the lowest third: at a height
        // of 440 it begins at 293 and is 146 high.
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3),
                         colour.darker(140));
        painter.end();
        QByteArray png;
        // The buffer writes into the byte array declared above it, which holds the finished PNG
        // once the image is saved.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        OssBucket::of(dev()).putObject(key, OssBucket::Object{"image/png", png, "public-read", "Standard"});
        // The address is the service's base URL followed by the key, which is how the bucket's
        // objects are reached.
        return dev().baseUrl() + QLatin1Char('/') + key;
    }
};

// Beside the brightness, each of the six pictures must hold some of the accent blue, which is
// there only when the ticks or the active filter were drawn.
TEST_F(PickerShotsOnX, PickersAndCollectionsInLightAndDark)
{
    if (!childShotDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const QStringList files = shotFiles(kPickerShotNames, true);
    // Given 180 seconds instead of the default 120, since the copy loads friends, stores records
    // and waits for pictures before it can draw.
    const ShotsFromACopy shots = drawShotsInACopyOnX(
        "TELVI_PICKER_SHOT_DIR", QStringLiteral("PickerShotsOnX.DrawnOnTheXServer"), files, 180000);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    expectDarkerThanLight(shots, kPickerShotNames);
    // "完成" and the ticks, or the active filter, in the accent blue.
    for (const QString &file : files)
        EXPECT_GT(pixelsNear(shots.at(file), QColor::fromRgba(0xFF0063FF)), 20) << file.toStdString();
}

// Prepares the friends, conversations and collected messages once, then opens a fresh window for
// each page and theme. The data lives in singletons of the app, so it has to be complete before
// the first page is made.
TEST_F(PickerShotsOnX, DrawnOnTheXServer)
{
    if (childShotDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    signIn(QStringLiteral("u1"), QStringLiteral("小林 Lin"));
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    // The signed-in user needs a record among the contacts as well, beside the friends who are
    // added below.
    contacts.addUser(Json{{"user_uid", "u1"}, {"nickname", "小林 Lin"}});
    // The names begin with Latin letters and with Chinese characters of many different readings,
    // so the picker gets many letter headings and a well filled index bar.
    const std::pair<const char *, const char *> friends[] = {
        {"f1", "Amy 王"}, {"f2", "白雪"},   {"f3", "陈静"},  {"f4", "Bob"},   {"f5", "邓超"},
        {"f6", "方圆"},   {"f7", "高峰 😀"}, {"f8", "黄强"},  {"f9", "Ivan"},  {"f10", "蒋欣"},
        {"f11", "李娜"},  {"f12", "刘洋"},  {"f13", "马丁"}, {"f14", "周杰"}, {"f15", "赵敏"}};
    // Both directions are added for each person. The remark for f11 stands on the side of u1
    // alone, so this friend is listed under the remark and not under the nickname.
    for (const auto &[uid, name] : friends) {
        contacts.addUser(Json{{"user_uid", uid}, {"nickname", name}});
        contacts.addFriend(QStringLiteral("u1"), QString::fromUtf8(uid),
                           QString::fromUtf8(uid) == QStringLiteral("f11")
                               ? Json{{"friendRemark", "娜娜 (同事)"}}
                               : Json::object());
        contacts.addFriend(QString::fromUtf8(uid), QStringLiteral("u1"));
    }
    // The list is fetched and waited for here, so the pickers find it ready in the singleton. The
    // count after it guards against a page drawn from half a list.
    foundations_test::run(FriendVm::instance().getFriendList(), 10000);
    ASSERT_EQ(FriendVm::instance().friendList().size(), 15);

    // People have chat type 0 and groups 2. Two of these, g1 and f4, are ticked in the forward
    // picker later, so the ticks show on a group and on a person.
    const std::tuple<const char *, const char *, int> conversations[] = {
        {"f3", "陈静", 0},  {"g1", "周末徒步群 🏔", 2},
        {"f4", "Bob", 0},   {"g2", "项目组", 2},
        {"f11", "李娜", 0}, {"f7", "高峰 😀", 0}};
    // The conversations are entered directly into the app's session store, without messages on the
    // service behind them.
    for (const auto &[id, name, chatType] : conversations) {
        SessionVm::SessionUpdate update;
        update.nickname = QString::fromUtf8(name);
        update.messageContent = QStringLiteral("好的");
        SessionVm::instance().updateSessions(QString::fromUtf8(id), chatType, update);
    }

    // Stores one collected message and waits for the answer. The counter is static, so each call
    // gets a new id from shot-1 to shot-6, and none of them replaces another.
    auto collect = [&](const QString &content, int type, const char *from) {
        static int n = 0;
        const BaseResponse r = foundations_test::run(
            ApiChat::instance().addCollectMessage(QStringLiteral("shot-%1").arg(++n), content, type,
                                                  QStringLiteral("f3"), QString::fromUtf8(from)),
            10000);
        ASSERT_TRUE(r.isSuccess());
    };
    // The two served pictures have addresses of their own, as the page is later asked for each of
    // them by address.
    const QString picture =
        servedPicture(QStringLiteral("shots/hills.png"), QColor(0x8E, 0xC9, 0xF2), QSize(240, 440));
    const QString cover =
        servedPicture(QStringLiteral("shots/cover.png"), QColor(0xF4, 0xA2, 0x61), QSize(200, 400));
    // Collected oldest first; the page lists the newest first: the texts on top, the red packet last.
    collect(QStringLiteral(R"({"money":"8.88"})"), 13, "项目组");
    collect(
        QStringLiteral(
            R"({"fileName":"路线图 2026.pdf","fileLength":"1536000","fileUrl":"https://f.example/r.pdf"})"),
        5, "李娜");
    collect(QStringLiteral(R"({"videoUrl":"https://v.example/ridge.mp4","videoUrlCover":"%1"})").arg(cover),
            6, "高峰");
    // The content of a picture is just its address, while the file, the video and the red packet
    // are JSON texts. The type number tells the page how to read the content.
    collect(picture, 1, "陈静");
    collect(QStringLiteral("周六早上八点集合，记得带水和防晒 😀"), 0, "Bob");
    collect(QStringLiteral("https://www.example.com/trail 徒步路线"), 0, "陈静");

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // Each page gets a new window and navigator. Nothing of the page before remains except
        // what the singletons keep.
        for (const char *name : kPickerShotNames) {
            SCOPED_TRACE(name);
            QWidget window;
            window.setPalette(themes.currentTheme().palette());
            window.setAutoFillBackground(true);
            window.setFixedSize(460, 880);
            auto *nav = new Navigator(&window);
            nav->setGeometry(window.rect());
            // A blank page lies at the bottom, so the page to be drawn is one that was opened from
            // another and not the first of its navigator.
            nav->pushPage(new QWidget(), Navigator::Transition::none);
            const QString which = QString::fromLatin1(name);
            QWidget *page = nullptr;
            if (which == QLatin1String("picker-forward")) {
                // The picker keeps its ticks in a shared model, which is changed here after the
                // page was pushed. The ids are those of the conversations above.
                auto *picker = new SelectPeople(QVariant::fromValue(ForwardMsgEntity{}));
                page = picker;
                nav->pushPage(picker, Navigator::Transition::none);
                SearchUserVm::instance().setSelectStatus(QStringLiteral("g1"), true);
                SearchUserVm::instance().setSelectStatus(QStringLiteral("f4"), true);
            } else if (which == QLatin1String("picker-card")) {
                // The arguments describe the group for which a card is picked. The friend ticked
                // afterwards is the one with the remark.
                auto *picker = new SelectFriend(QVariant::fromValue(
                    SelectFriendEntity{1, QStringLiteral("g1"), 2, QStringLiteral("周末徒步群")}));
                page = picker;
                nav->pushPage(picker, Navigator::Transition::none);
                SearchUserVm::instance().setSelectStatus(QStringLiteral("f11"), true);
            } else {
                auto *collections = new MyCollect;
                page = collections;
                // Set up before the page is pushed, because loading starts with the page and its
                // signal could otherwise be over before anyone listens.
                QSignalSpy loaded(collections, &MyCollect::loadFinished);
                nav->pushPage(collections, Navigator::Transition::none);
                ASSERT_TRUE(test_wait::forSpy(loaded));
                // One record for each of the six collect() calls above.
                ASSERT_EQ(collections->shownRecords().size(), 6);
            }
            window.show();
            ASSERT_TRUE(test_wait::until(
                [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
            if (auto *collections = qobject_cast<MyCollect *>(page)) {
                // The picture and the video's cover arrive before the shot is taken.
                RowAvatarCache *pictures = collections->cardDelegate()->pictures();
                // The card asks for a smaller version of the picture, so the cache holds it under
                // that address and not under the plain one. It has to be built with the same size
                // and pixel ratio as the card uses. The video's cover is kept under its own
                // address.
                const QString tile = GroupZone::imageAddress(picture, 120, window.devicePixelRatioF());
                EXPECT_TRUE(test_wait::until(
                    [&] { return !pictures->picture(tile).isNull() && !pictures->picture(cover).isNull(); },
                    15000));
            }
            test_wait::drain(40);
            // A page that closed itself or was covered by another one would otherwise be saved
            // under the wrong name.
            ASSERT_EQ(nav->topPage(), page);
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(shot.save(
                QDir(childShotDir())
                    .filePath(QStringLiteral("%1-%2.png")
                                  .arg(which, darkMode ? QStringLiteral("dark") : QStringLiteral("light")))));
        }
    }
}

// The account pages of the me pane and the settings: account and security, the cancellation page, the
// real-name form and its success view, a privacy switch page, and the account switch with two accounts.
TEST_F(ScreensShotE2e, AccountSecurityRealNamePrivacyAndSwitchingPages)
{
    // The second account shares the password of the first, which saves a second constant. It is
    // registered now, before the program starts, and signed in much later.
    const QString secondPhone = QStringLiteral("13800138032");
    ControlEndpoints::of(service).addUser(QStringLiteral("90032"), secondPhone, kPassword,
                                          QStringLiteral("第二账号"));
    auto session = startProgram();
    signIn(*session);
    ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
    ASSERT_TRUE(ok(session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                {QStringLiteral("width"), 1100},
                                                {QStringLiteral("height"), 720}})));
    // Waits until a page of the given class shows the given text, and answers the last state
    // whether or not that happened. Callers assert the class again, or drop the answer when the
    // picture that follows is check enough.
    const auto showing = [&](const QString &pageClass, const QString &text) {
        return session->waitForState([&](const QJsonObject &state) {
            return classShown(state, pageClass) && SigninSession::texts(state).contains(text);
        });
    };

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-me")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("my-menu-account")); })));
    const QJsonObject account = showing(QStringLiteral("AccountAndSafe"), QStringLiteral("手机绑定"));
    ASSERT_TRUE(classShown(account, QStringLiteral("AccountAndSafe"))) << compact(account);
    shootAndCheck(*session, QStringLiteral("account-and-safe.png"), 4);

    // The cancellation page is only looked at: nothing on it is confirmed, so the account stays
    // usable for the rest of the test.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("accountAndSafeCancel")); })));
    const QJsonObject cancel = showing(QStringLiteral("CancelAccountView"),
                                       QStringLiteral("3.确认已知账号被注销后，将不可被找回。"));
    ASSERT_TRUE(classShown(cancel, QStringLiteral("CancelAccountView"))) << compact(cancel);
    shootAndCheck(*session, QStringLiteral("cancel-account.png"), 5);

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("my-menu-realName")); })));
    const QJsonObject form =
        showing(QStringLiteral("NameAuthView"), QStringLiteral("身份证号码仅用于实名认证核验，不会外泄。"));
    ASSERT_TRUE(classShown(form, QStringLiteral("NameAuthView"))) << compact(form);
    shootAndCheck(*session, QStringLiteral("name-auth-form.png"), 4);
    // The form is photographed empty first and filled in afterwards. The fields are found by their
    // placeholders.
    ASSERT_TRUE(
        ok(whenDone([&] { return session->type(QStringLiteral("请输入真实姓名"), QStringLiteral("Lin")); })));
    ASSERT_TRUE(ok(whenDone([&] {
        return session->type(QStringLiteral("请输入身份证号码"), QStringLiteral("11010119900307123x"));
    })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("nameAuthSubmit")); })));
    // The form and its success view are the same class, so here the text has to tell them apart.
    const QJsonObject verified = showing(QStringLiteral("NameAuthView"), QStringLiteral("实名认证成功"));
    ASSERT_TRUE(SigninSession::texts(verified).contains(QStringLiteral("您已完成实名认证，无需重复提交。")))
        << compact(verified);
    shootAndCheck(*session, QStringLiteral("name-auth-success.png"), 3);

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("my-menu-privacy")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("setPrivacyAddFriend")); })));
    const QJsonObject switches =
        showing(QStringLiteral("SetPrivacyAddFriendMethod"), QStringLiteral("二维码"));
    ASSERT_TRUE(classShown(switches, QStringLiteral("SetPrivacyAddFriendMethod"))) << compact(switches);
    // One switch turned on through the page, so both states show.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("setPrivacySwitch-qr")); })));
    // The switch may turn on the screen at once, so the service's own record is watched for the
    // stored value. A user without a record counts as an empty object, and the wait goes on.
    EXPECT_TRUE(test_wait::until(
        [&] {
            return service.userRecord(kUid).value_or(Json::object()).value("addMethodQr", Json()) ==
                   Json("1");
        },
        10000));
    shootAndCheck(*session, QStringLiteral("privacy-add-friend.png"), 4);

    // A second account added through the switch page's add row, then both listed.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-settings")); })));
    // The account switch is reached by the name of its row in the settings, which is used again
    // below once the second account is in.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("settingRow9")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("switchAccountAdd")); })));
    // The same login form as in signIn, opened this time from inside a signed-in program and
    // filled with the second number.
    ASSERT_TRUE(ok(whenDone([&] { return session->type(QStringLiteral("请输入手机号"), secondPhone); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->type(QStringLiteral("请输入密码"), kPassword); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("登录")); })));
    // The answer is not asserted and the time is shorter, so the test goes on whether or not the
    // terms are asked about again for a further account. The wait for the home shell decides.
    whenDone([&] { return session->click(QStringLiteral("已阅读并同意")); }, 5000);
    ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-settings")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("settingRow9")); })));
    const QJsonObject listed = showing(QStringLiteral("SwitchAccount"), QStringLiteral("第二账号"));
    // The second account's name was waited for; the first one must still be listed beside it.
    ASSERT_TRUE(SigninSession::texts(listed).contains(kNickname)) << compact(listed);
    shootAndCheck(*session, QStringLiteral("switch-account.png"), 4);
    ASSERT_TRUE(session->quit()) << session->lastError().toStdString();

    // The same pages in the dark theme, signed in as the second account.
    const QString preferences = preferencesFile();
    ASSERT_FALSE(preferences.isEmpty()) << filesBelow(home).join(QLatin1Char(' ')).toStdString();
    {
        QSettings settings(preferences, QSettings::IniFormat);
        settings.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    // The new session is made before the old object is destroyed by the assignment. That does no
    // harm, because the old program quit above.
    session = startProgram();
    ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
    ASSERT_TRUE(ok(session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                {QStringLiteral("width"), 1100},
                                                {QStringLiteral("height"), 720}})));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-me")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("my-menu-account")); })));
    // Used as a wait only. The size and glyph checks of the shot follow directly.
    showing(QStringLiteral("AccountAndSafe"), QStringLiteral("手机绑定"));
    shootAndCheck(*session, QStringLiteral("account-and-safe-dark.png"), 4);
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("my-menu-realName")); })));
    showing(QStringLiteral("NameAuthView"), QStringLiteral("身份证号码仅用于实名认证核验，不会外泄。"));
    shootAndCheck(*session, QStringLiteral("name-auth-form-dark.png"), 4);
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-settings")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("settingRow9")); })));
    showing(QStringLiteral("SwitchAccount"), QStringLiteral("第二账号"));
    shootAndCheck(*session, QStringLiteral("switch-account-dark.png"), 4);
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
    // The light pictures of this test carry no theme in their names, so account-and-safe.png is
    // compared with account-and-safe-dark.png.
    for (const char *page : {"account-and-safe", "switch-account"}) {
        const double light =
            meanLightness(QImage(QDir(shotDir).filePath(QString::fromLatin1(page) + ".png")));
        const double dark =
            meanLightness(QImage(QDir(shotDir).filePath(QString::fromLatin1(page) + "-dark.png")));
        EXPECT_LT(dark + 60, light) << page;
    }
}

// The history searches: a word (typed in Latin letters: the robot types those key by key) found in two
// conversations (several hits with the peer, one in the group),
// then the search within the peer's chat, its pictures as a grid and its files as a list.
TEST_F(ScreensShotE2e, HistorySearchOfAllChatsAndOneChatsPicturesAndFiles)
{
    // The seeded talk is there to open the chat by its usual row. The messages that the search is
    // to find are added below.
    seed();
    const QString peer = QStringLiteral("90032");
    const QString group = QStringLiteral("7031");
    // Pictures the service itself serves, drawn here: a sky over hills in a few colours.
    const auto servePicture = [&](int n, const QColor &sky) {
        QImage image(360, 360, QImage::Format_RGB32);
        image.fill(sky);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3C, 0x8D, 0x4E));
        painter.drawEllipse(QRect(-90, 210, 390, 300));
        painter.drawEllipse(QRect(150, 240, 330, 300));
        painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
        painter.drawEllipse(QRect(240, 50, 60, 60));
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString path = QStringLiteral("pictures/hills-%1.png").arg(n);
        // The handler keeps a copy of the PNG. It is called long after this lambda has returned,
        // when the array it was made from no longer exists.
        service.setHandler(path, [png](const DevService::Request &) {
            return std::optional<DevService::Reply>(DevService::textReply(png, "image/png"));
        });
        return service.baseUrl() + QStringLiteral("/") + path;
    };
    // Half an hour ago, and so after everything that seed() stored, which lies 50 to 60 minutes
    // back.
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 1800 * 1000;
    QList<MessageEndpoints::Message> extra;
    const auto add = [&](int chatType, const QString &sender, const QString &target, int msgType,
                         const QString &text) {
        // Both the fingerprint and the time come from the current length of the list. Each call
        // adds one entry, so fingerprints do not repeat and the messages lie a minute apart in the
        // order of the calls: the first is 30 minutes old, the eleventh 20.
        MessageEndpoints::Message m;
        m.fp = QStringLiteral("search-shot-%1").arg(extra.size());
        m.chatType = chatType;
        m.senderId = sender;
        m.targetId = target;
        m.senderDisplayName = sender == kUid ? kNickname : kPeerName;
        m.msgType = msgType;
        m.text = text;
        m.date = start + std::int64_t(extra.size()) * 60'000;
        extra << m;
    };
    const QColor skies[] = {QColor(0x8E, 0xC9, 0xF2), QColor(0xF4, 0xA2, 0x61), QColor(0xB3, 0x9D, 0xDB),
                            QColor(0x7F, 0xD1, 0xC7), QColor(0xF2, 0xC1, 0xD1)};
    // The pictures with even numbers come from the peer and the odd ones are mine, so the grid is
    // filled from both sides of the chat.
    for (int i = 0; i < 5; ++i)
        add(0, i % 2 ? kUid : peer, i % 2 ? peer : kUid, 1, servePicture(i, skies[i]));
    const QString files[][2] = {{QStringLiteral("登山路线 Route.pdf"), QStringLiteral("2457600")},
                                {QStringLiteral("装备清单.xlsx"), QStringLiteral("48128")},
                                {QStringLiteral("山顶合影 Summit.zip"), QStringLiteral("73400320")}};
    for (const auto &file : files) {
        // The size is sent as a number although the table holds it as a text, and the address is
        // formed from the file's name.
        Json body{{"fileName", file[0]},
                  {"fileLength", file[1].toLongLong()},
                  {"fileUrl", "https://files.example.com/" + file[0].toStdString()},
                  {"md5", ""}};
        add(0, peer, kUid, 5, json_util::dump(body));
    }
    // The word typed later, "hill", stands in both of these texts and, as part of "hilltop", in
    // the group's. That makes hits in two conversations.
    add(0, peer, kUid, 0, QStringLiteral("山里信号不好 📶 no signal on the hill"));
    add(0, kUid, peer, 0, QStringLiteral("我带登山杖 🥢 poles for the hill"));
    add(2, peer, group, 0, QStringLiteral("山顶见 🏔️ See you on the hilltop"));
    // All eleven have to be taken, 5 pictures, 3 files and 3 texts, otherwise a later wait would
    // end without telling why.
    ASSERT_EQ(MessageEndpoints::of(service).storeMessages(extra), int(extra.size()));

    auto session = startProgram();
    signIn(*session);
    ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
    ASSERT_TRUE(ok(session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                {QStringLiteral("width"), 1100},
                                                {QStringLiteral("height"), 720}})));
    waitForRow(*session, kPeerName);
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("index-search")); })));
    // The search field is found by its placeholder. The text is entered in one command, and the
    // program searches while or after it is typed.
    const QJsonObject typed =
        whenDone([&] { return session->type(QStringLiteral("搜索内容"), QStringLiteral("hill")); });
    ASSERT_TRUE(ok(typed)) << compact(typed) << session->lastError().toStdString();
    const QStringList found = waitForRow(*session, QStringLiteral("山顶见"));
    // Checked again because waitForRow also returns when its time is over. The hit in the peer's
    // chat is then looked for in the same rows, so both conversations must be listed together.
    ASSERT_TRUE(anyContains(found, QStringLiteral("山顶见"))) << found.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(anyContains(found, QStringLiteral("登山杖"))) << found.join(QLatin1Char('|')).toStdString();
    const QJsonObject all = session->state();
    EXPECT_TRUE(SigninSession::classes(all).contains(QStringLiteral("SearchAllChatHistory"))) << compact(all);
    shootAndCheck(*session, QStringLiteral("search-all-chats.png"), 3);

    // The peer's card counts its hits; a tap opens the search within that chat, the word searched at once.
    ASSERT_TRUE(ok(whenDone([&] {
        // One of the peer's hits is clicked by its text, which opens the search within that chat
        // with the word already entered.
        return session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                            {QStringLiteral("text"), QStringLiteral("登山杖")}});
    })));
    // The other hit in this chat appears, although the first one was clicked, so the word was
    // searched again inside the chat.
    const QStringList inChat = waitForRow(*session, QStringLiteral("山里信号不好"));
    ASSERT_TRUE(anyContains(inChat, QStringLiteral("山里信号不好")))
        << inChat.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("tab2")); })));
    // The last of the five pictures by number. Its file name is part of the row's text.
    waitForRow(*session, QStringLiteral("hills-4.png"));
    // Every picture was fetched before the shot.
    test_wait::until(
        [&] {
            // A request for each picture must have reached the service. One that has not yet been
            // asked for sends the wait into another round.
            for (int i = 0; i < 5; ++i) {
                if (service.requestsFor(QStringLiteral("pictures/hills-%1.png").arg(i)).isEmpty())
                    return false;
            }
            return true;
        },
        20000);
    // The answer is not needed. The round trip gives the program a turn between the last fetch and
    // the picture.
    session->state();
    shootAndCheck(*session, QStringLiteral("search-one-chat-images.png"), 3);

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("tab4")); })));
    // One file is waited for and another one is looked for in the same rows, so the list must hold
    // more than a single entry.
    const QStringList fileRows = waitForRow(*session, QStringLiteral("装备清单"));
    ASSERT_TRUE(anyContains(fileRows, QStringLiteral("登山路线")))
        << fileRows.join(QLatin1Char('|')).toStdString();
    shootAndCheck(*session, QStringLiteral("search-one-chat-files.png"), 3);
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

// The service's messages as a user sees them: a group with red packets (closed, opened), a claimed line, a
// tip, a revoke notice with "重新编辑" and group events; replies quoting each kind in the one-to-one chat;
// the system conversation with a notice card and a pay card. The red packet opens its grab dialog, the notice
// its page, the quoted merged forward its records and the pay card its sheet.
TEST_F(ScreensShotE2e, ServiceMessagesQuotesAndTheirPagesInLightAndDark)
{
    // The group and the chat with the peer come from here. The system conversation is a third one
    // and is added below.
    seed();
    const QString peer = QStringLiteral("90032");
    const QString group = QStringLiteral("7031");
    // The sender of the notices and of the group events. Its id is also the text by which the
    // conversation's row is clicked later.
    const QString system = QStringLiteral("10000");
    // A first message two hours ago gives the system a conversation of its own that is older than
    // the others.
    SeedEndpoints::History systemTalk;
    systemTalk.chatType = 0;
    systemTalk.from = system;
    systemTalk.to = kUid;
    systemTalk.count = 1;
    systemTalk.text = QStringLiteral("欢迎使用");
    systemTalk.startDate = QDateTime::currentMSecsSinceEpoch() - 7200 * 1000;
    ASSERT_TRUE(SeedEndpoints::of(service).seedHistory(systemTalk));
    // The notice's full text, kept under the id 31 that the card in the chat carries. Its HTML
    // holds an entity, a picture with an alternative text and a script, so the page has to show
    // the text without these getting in the way. The alternative text is what the test waits for.
    RedNoticeEndpoints::of(service).setNotice(
        31,
        Json{{"id", 31},
             {"title", "系统维护通知"},
             {"content", "<p>本周六 <b>00:00–02:00</b> 系统维护。</p><p>维护期间消息可能延迟 &amp; 重发。</p>"
                         "<img alt=\"[维护示意图]\" src=\"x.png\"><script>track()</script>"},
             {"time", 1765843200000}});
    // The own packet was claimed out: it opens its detail, which leads to this year's records.
    RedNoticeEndpoints::of(service).setRedStatus(QStringLiteral("e2e-red-2"), Json{{"received", true}});
    // What the detail page shows for the second packet: one share, taken by the peer, nothing
    // left. The numbers agree with the yearly record below and with the texts that are waited for,
    // so they must be changed together.
    RedNoticeEndpoints::of(service).setRedInfo(
        QStringLiteral("e2e-red-2"),
        Json{{"senderId", kUid.toStdString()},
             {"title", "给王芳的"},
             {"totalCount", 1},
             {"remainingCount", 0},
             {"remainingAmount", "0.00"},
             {"totalAmount", "8.88"},
             {"list", Json::array({Json{{"receiverId", peer.toStdString()},
                                        {"receiverNickname", kPeerName.toStdString()},
                                        {"amount", "8.88"},
                                        {"createTime", "2026-12-16 19:05"}}})}},
        true);
    // Stored under the current year, because the page opens on it. A fixed year would make the
    // test fail with the next one.
    RedNoticeEndpoints::of(service).setYearly(
        RedNoticeEndpoints::Yearly::sent, kUid, QString::number(QDate::currentDate().year()),
        Json{{"num", 1},
             {"totalPrice", "8.88"},
             {"list", Json::array({Json{{"uid", kUid.toStdString()},
                                        {"uname", kNickname.toStdString()},
                                        {"createTime", "2026-12-16"},
                                        {"price", "8.88"},
                                        {"totalNum", "1"},
                                        {"useNum", "1"},
                                        {"redId", "e2e-red-2"}}})}});
    // Twenty minutes ago, after the whole of the seeded talk. The messages below follow each other
    // at intervals of 20 seconds.
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 1200 * 1000;
    QList<MessageEndpoints::Message> extra;
    const auto add = [&](int chatType, const QString &sender, const QString &target, int msgType,
                         const QString &text) {
        // As in the search test, fingerprint and time come from the length of the list, which
        // makes the order of the calls the order in the chats. The three conversations share one
        // sequence, so the last entry is 14 * 20 = 280 seconds after the first.
        MessageEndpoints::Message m;
        m.fp = QStringLiteral("service-shot-%1").arg(extra.size());
        m.chatType = chatType;
        m.senderId = sender;
        m.targetId = target;
        // The name shown with a message follows from its sender: my own, the system's or, for any
        // other id, the peer's.
        m.senderDisplayName = sender == kUid     ? kNickname
                              : sender == system ? QStringLiteral("系统通知")
                                                 : kPeerName;
        m.msgType = msgType;
        m.text = text;
        m.date = start + std::int64_t(extra.size()) * 20'000;
        extra << m;
    };
    const auto dump = [](const Json &j) { return json_util::dump(j); };
    // The entry for the one who was added to the group, as the event below lists its members.
    const Json member = Json{{"user_uid", peer.toStdString()}, {"nickname", kPeerName.toStdString()}};
    // The group.
    add(2, system, group, 92,
        dump(Json{{"userId", kUid.toStdString()},
                  {"nickname", kNickname.toStdString()},
                  {"groupId", "7031"},
                  {"cGroup", 0},
                  {"members", Json::array({member})}}));
    // A packet from the peer that has not been opened. Its id is given no status on the service
    // here, unlike the second one.
    add(2, peer, group, 12,
        dump(Json{{"id", "e2e-red-1"},
                  {"srcUid", peer.toStdString()},
                  {"srcName", kPeerName.toStdString()},
                  {"title", "周末快乐 爬山加油"},
                  {"type", "2"},
                  {"isClick", false}}));
    // My own packet, marked as opened. Its id is the one for which status, detail and yearly
    // record were set above.
    add(2, kUid, group, 12,
        dump(Json{{"id", "e2e-red-2"},
                  {"srcUid", kUid.toStdString()},
                  {"title", "给王芳的"},
                  {"type", "3"},
                  {"exclusiveNames", "王芳"},
                  {"isClick", true}}));
    add(2, system, group, 16,
        dump(Json{{"fromId", peer.toStdString()},
                  {"fromName", kPeerName.toStdString()},
                  {"toId", kUid.toStdString()},
                  {"toName", kNickname.toStdString()}}));
    add(2, system, group, 90, QStringLiteral("群主已开启全员禁言"));
    // The event carries the text that was taken back, together with its author, who is the
    // signed-in user. That is what lets the row offer to edit it again.
    add(2, system, group, 91,
        dump(Json{{"operatorUserId", kUid.toStdString()},
                  {"operatorName", kNickname.toStdString()},
                  {"operatorMsgSendUserId", kUid.toStdString()},
                  {"operatorMsgType", 0},
                  {"operatorContent", "八点半出发"},
                  {"chatType", 2},
                  {"gId", "7031"}}));
    add(2, system, group, 99, dump(Json{{"cGroup", 1}}));
    // Replies in the one-to-one chat, each quoting another kind.
    const auto reply = [&](int type, const QString &quoted, const QString &text) {
        add(0, peer, kUid, 9,
            dump(Json{{"reply", quoted.toStdString()},
                      {"msg", text.toStdString()},
                      {"replyName", kNickname.toStdString()},
                      {"replyType", type}}));
    };
    reply(0, QStringLiteral("几点集合？ https://example.com/map"), QStringLiteral("八点半"));
    // The quoted voice message has a length and an address but no text, so the quote has to be
    // formed from its kind.
    reply(2, dump(Json{{"voiceUrl", "https://example.com/v.aac"}, {"voiceDuration", 75}}),
          QStringLiteral("听到了"));
    reply(5,
          dump(Json{
              {"fileName", "路线.pdf"}, {"fileLength", "2457600"}, {"fileUrl", "https://f.example.com/a"}}),
          QStringLiteral("收到文件"));
    reply(7, dump(Json{{"userId", peer.toStdString()}, {"nickName", kPeerName.toStdString()}}),
          QStringLiteral("这是她的名片"));
    reply(14, dump(Json{{"productId", 1}, {"name", "登山杖"}, {"price", "89.00"}, {"orderNo", "NO20261216"}}),
          QStringLiteral("买了"));
    // Seven records of two people in turn, more than a preview needs, so that the page of records
    // has a list worth opening.
    Json forwarded = Json::array();
    for (int i = 0; i < 7; ++i)
        forwarded.push_back(Json{{"senderDisplayName", i % 2 ? "小林" : "王芳"},
                                 {"text", QStringLiteral("第%1条：山顶见").arg(i + 1).toStdString()},
                                 {"msgType", 0},
                                 {"fingerPrintOfProtocal", QStringLiteral("fw-%1").arg(i).toStdString()}});
    reply(
        11,
        dump(Json{
            {"type", 2}, {"fromName", "王芳"}, {"toName", "小林"}, {"chatType", 0}, {"message", forwarded}}),
        QStringLiteral("看这段记录"));
    // The system conversation.
    add(0, system, kUid, 15,
        dump(Json{{"id", 31},
                  {"title", "系统维护通知"},
                  {"introduce", "本周六凌晨维护两小时"},
                  {"time", 1765843200000}}));
    add(0, system, kUid, 89,
        dump(Json{{"data0", "3"},
                  {"data2", "您的红包已过期，金额已退回"},
                  {"data3", "零钱"},
                  {"data4", "24小时未被领取"},
                  {"data5", "1765843200000"},
                  {"data6", "无"}}));
    // A message that was not stored would appear only as a wait that runs out much later, so the
    // number is compared here.
    ASSERT_EQ(MessageEndpoints::of(service).storeMessages(extra), int(extra.size()));

    // Opens a conversation and waits for a text that stands near its end, so the pictures that
    // follow show the whole talk loaded.
    const auto openChat = [&](SigninSession &session, const QString &row, const QString &waitFor) {
        ASSERT_TRUE(ok(whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), row}});
        })));
        const QStringList rows = waitForRow(session, waitFor);
        ASSERT_TRUE(anyContains(rows, waitFor)) << rows.join(QLatin1Char('|')).toStdString();
    };
    // Clicks a row at a given distance from its left edge. A card covers only a part of its row:
    // those of others lie on the left, reached at 150, and my own on the right, reached at 600.
    const auto clickRowAt = [&](SigninSession &session, const QString &text, int x) {
        return whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), text},
                                               {QStringLiteral("x"), x}});
        });
    };
    // Goes through the group, the peer's chat and the system conversation in one session, closing
    // each page it opened before the next row is clicked. The same walk serves both themes, so it
    // must not use anything up on the service: the packet is opened but not claimed.
    const auto shoot = [&](SigninSession &session, const QString &theme) {
        ASSERT_TRUE(homeShown(session.waitForState(homeShown))) << session.lastError().toStdString();
        ASSERT_TRUE(ok(session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                   {QStringLiteral("width"), 1100},
                                                   {QStringLiteral("height"), 720}})));
        waitForRow(session, kGroupName);
        openChat(session, kGroupName, QStringLiteral("该群已解除封禁"));
        shootAndCheck(session, QStringLiteral("service-group-%1.png").arg(theme));
        // The closed packet: the service says it can still be claimed, so the grab dialog opens.
        ASSERT_TRUE(ok(clickRowAt(session, QStringLiteral("周末快乐"), 150)));
        const QJsonObject grab = session.waitForState([](const QJsonObject &s) {
            return SigninSession::classes(s).contains(QStringLiteral("DialogGrabRed"));
        });
        ASSERT_TRUE(SigninSession::classes(grab).contains(QStringLiteral("DialogGrabRed"))) << compact(grab);
        shootAndCheck(session, QStringLiteral("service-red-grab-%1.png").arg(theme), 3);
        // Closed without claiming, so the next start finds the packet as it was and gets the same
        // dialog.
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("grab.close")); })));
        // The own packet at the right side of its row. As it was set to received, it leads to the
        // detail page and not to the grab dialog.
        ASSERT_TRUE(ok(clickRowAt(session, QStringLiteral("给王芳的"), 600)));
        const QJsonObject detail = session.waitForState([](const QJsonObject &s) {
            // Waits for the finished line of the detail, which needs the numbers from the service,
            // and then checks the class of the page.
            return anyContains(SigninSession::texts(s), QStringLiteral("已领取1/1, 已抢完!"));
        });
        ASSERT_TRUE(SigninSession::classes(detail).contains(QStringLiteral("RedPacketDetailView")))
            << compact(detail);
        shootAndCheck(session, QStringLiteral("service-red-detail-%1.png").arg(theme));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("redDetailRecords")); })));
        // The second tab, counted from 0, holds the packets that were sent, for which the yearly
        // record above was stored.
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("redRecordTab1")); })));
        const QJsonObject yearly = session.waitForState([](const QJsonObject &s) {
            return anyContains(SigninSession::texts(s), QStringLiteral("共发出1个红包"));
        });
        ASSERT_TRUE(SigninSession::classes(yearly).contains(QStringLiteral("RedPacketRecordView")))
            << compact(yearly);
        shootAndCheck(session, QStringLiteral("service-red-records-%1.png").arg(theme));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("navImpliedBack")); })));
        // Two steps back: the first from the records to the detail, this one from the detail to
        // the chat.
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("navImpliedBack")); })));

        openChat(session, kPeerName, QStringLiteral("看这段记录"));
        shootAndCheck(session, QStringLiteral("service-quotes-%1.png").arg(theme));
        // The click goes on the quote of the last reply, near the left edge where the peer's
        // messages lie.
        ASSERT_TRUE(ok(clickRowAt(session, QStringLiteral("看这段记录"), 120)));
        const QJsonObject records = session.waitForState([](const QJsonObject &s) {
            return SigninSession::classes(s).contains(QStringLiteral("MultiForwardDetail"));
        });
        ASSERT_TRUE(SigninSession::classes(records).contains(QStringLiteral("MultiForwardDetail")))
            << compact(records);
        // The records are the page's own list, built when it opens: the driver's row listing covers chats
        // only.
        shootAndCheck(session, QStringLiteral("service-forward-records-%1.png").arg(theme));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("navImpliedBack")); })));

        openChat(session, system, QStringLiteral("红包过期退款"));
        ASSERT_TRUE(ok(clickRowAt(session, QStringLiteral("系统维护通知"), 300)));
        // The alternative text of the picture appears once the notice has been fetched and turned
        // into text, so it shows that the content is there and not just the empty page.
        const QJsonObject notice = session.waitForState([](const QJsonObject &s) {
            return anyContains(SigninSession::texts(s), QStringLiteral("[维护示意图]"));
        });
        ASSERT_TRUE(SigninSession::classes(notice).contains(QStringLiteral("SystemWebView")))
            << compact(notice);
        shootAndCheck(session, QStringLiteral("service-notice-page-%1.png").arg(theme), 3);
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("navImpliedBack")); })));
        ASSERT_TRUE(ok(clickRowAt(session, QStringLiteral("红包过期退款"), 300)));
        // The sheet is known by its class. The line for the reason is then checked, because it
        // comes from the data of the message and not from a fixed heading.
        const QJsonObject sheet = session.waitForState([](const QJsonObject &s) {
            return SigninSession::classes(s).contains(QStringLiteral("PayDetailSheet"));
        });
        ASSERT_TRUE(SigninSession::texts(sheet).contains(QStringLiteral("退款原因"))) << compact(sheet);
        shootAndCheck(session, QStringLiteral("service-pay-sheet-%1.png").arg(theme));
    };
    {
        auto session = startProgram();
        signIn(*session);
        shoot(*session, QStringLiteral("light"));
        // Quits first, as the preferences file is edited while no program is running.
        ASSERT_TRUE(session->quit()) << session->lastError().toStdString();
    }
    const QString preferences = preferencesFile();
    ASSERT_FALSE(preferences.isEmpty());
    {
        // The block ends the QSettings object and with it writes the file before the next start.
        QSettings settings(preferences, QSettings::IniFormat);
        settings.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    auto session = startProgram();
    shoot(*session, QStringLiteral("dark"));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

} // namespace
} // namespace screens_shot_e2e_test

// The voice recorder of the chat input, drawn on a real X server in light and dark: recording at 7 s (a
// capture that records nothing real), and idle after the microphone could not be found.
#include <QAbstractButton>
#include <QFrame>

#include "app/desktop/desktop_voice_capture.h"
#include "app/desktop/desktop_voice_controls.h"
#include "app/desktop/desktop_voice_exception.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/voice/voice_widget.h"

namespace screens_shot_e2e_test {
namespace {

// Takes the place of the microphone so that the recorder can be drawn without one. It reaches
// either of the two states at once: a start that succeeds and records nothing, or one that fails
// with the text for the label.
class ShotVoiceCapture : public DesktopVoiceCapture {
public:
    explicit ShotVoiceCapture(bool fails) : m_fails(fails) {}
    QCoro::Task<void> start() override
    {
        // The function is a coroutine because of the co_return below, so the exception is not
        // thrown at the caller's line but is kept in the task and comes out where the task is
        // awaited.
        if (m_fails)
            throw DesktopVoiceException(QStringLiteral("未检测到可用的麦克风"));
        co_return;
    }
    // No file comes out of this capture, which the empty optional says.
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    QCoro::Task<void> dispose() override { co_return; }

private:
    // Chosen when the capture is made and not changed afterwards.
    bool m_fails;
};

QString voiceShotChildDir()
{
    return qEnvironmentVariable("TELVI_VOICE_SHOT_DIR");
}

// The drawing test puts each of these behind "voice-recorder-" to form its file names. The
// checking test spells the full names out, so the two lists have to be changed together.
const char *const kVoiceShotStates[] = {"recording", "error"};

// A plain TEST without a fixture, since the recorder needs no service. Four pictures come back,
// and each is checked for the colour of its button beside the comparison of the themes.
TEST(VoiceRecorderShotsOnX, RecordingAndFailedInLightAndDark)
{
    if (!voiceShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const char *const names[] = {"voice-recorder-recording", "voice-recorder-error"};
    const ShotsFromACopy shots =
        drawShotsInACopyOnX("TELVI_VOICE_SHOT_DIR", QStringLiteral("VoiceRecorderShotsOnX.DrawnOnTheXServer"),
                            shotFiles(names, true));
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    expectDarkerThanLight(shots, names);
    for (const char *state : names) {
        const QImage light = shots.at(QStringLiteral("%1-light.png").arg(QLatin1String(state)));
        const QImage dark = shots.at(QStringLiteral("%1-dark.png").arg(QLatin1String(state)));
        // The fixed size of the input row that is drawn below.
        EXPECT_EQ(light.size(), QSize(420, 56));
        // The enabled button's label is blue in both themes.
        for (const QImage *image : {&light, &dark}) {
            int blue = 0;
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x) {
                    const QColor c = image->pixelColor(x, y);
                    // Takes a pixel as blue when blue is strong and the two others are weak. The
                    // accent colour (0, 99, 255) passes; a grey or a white has too much red.
                    blue += c.blue() > 200 && c.red() < 60 && c.green() < 140;
                }
            EXPECT_GT(blue, 20) << state;
        }
    }
}

// Draws both states in both themes, each in a window of its own. Before saving, the label is
// compared with the expected text, so a recorder in a wrong state stops the copy instead of giving
// a misleading picture.
TEST(VoiceRecorderShotsOnX, DrawnOnTheXServer)
{
    if (voiceShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    // The app's clock stands still from here and is moved by hand, so the seconds in the label do
    // not depend on how long the machine takes. It is set back to normal at the end.
    ui_clock::setManual(true);
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        for (const char *state : kVoiceShotStates) {
            const bool fails = QLatin1String(state) == QLatin1String("error");
            // Names the state and the theme in the messages of failures inside this round,
            // including those of the glyph loop.
            SCOPED_TRACE(std::string(state) + (darkMode ? " dark" : " light"));
            // The chat input's row: the card-coloured box the recorder fills, on the page's background.
            QWidget window;
            window.setPalette(themes.currentTheme().palette());
            window.setAutoFillBackground(true);
            window.setFixedSize(420, 56);
            auto *row = new QVBoxLayout(&window);
            row->setContentsMargins(10, 8, 10, 8);
            auto *box = new QFrame(&window);
            // The style sheet below selects by this name, so the card colour applies to the box
            // and not to the widgets inside it.
            box->setObjectName(QStringLiteral("chat-input-box"));
            box->setStyleSheet(QStringLiteral("#chat-input-box { background: %1; border-radius: 8px; }")
                                   .arg(themes.currentTheme().card.name()));
            auto *boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            // The first function would take a finished recording, which never happens here. The
            // second is asked for a capture when recording starts and gives the one that succeeds
            // or fails as this round needs.
            auto *voice = new VoiceWidget([](QString, int) -> QCoro::Task<bool> { co_return true; },
                                          [fails] { return std::make_shared<ShotVoiceCapture>(fails); }, box);
            boxLayout->addWidget(voice);
            row->addWidget(box);
            window.show();
            ASSERT_TRUE(test_wait::until(
                [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
            // Both states begin with the same click. What follows depends on how the capture's
            // start ends.
            voice->controls()->button()->click();
            if (fails) {
                // The error arrives through the awaited task, after the click has returned, so it
                // has to be waited for.
                ASSERT_TRUE(test_wait::until([&] { return voice->controls()->errorText().has_value(); }));
                EXPECT_EQ(voice->controls()->label(), QStringLiteral("未检测到可用的麦克风"));
            } else {
                ASSERT_TRUE(test_wait::until(
                    [&] { return voice->controls()->phase() == DesktopVoiceControls::Phase::recording; }));
                // Moved on only after the recording phase has begun, since the seconds count from
                // there. The label then reads 7s without any real waiting.
                ui_clock::advance(std::chrono::seconds(7));
                EXPECT_EQ(voice->controls()->label(), QStringLiteral("停止录音 · 7s"));
            }
            test_wait::drain();
            // Every character of the label has a glyph in the fonts of this X server.
            QTextLayout probe(voice->controls()->label(), voice->controls()->button()->font());
            // Lays the label out once more in the button's font to get its glyphs. An index of 0
            // stands for a character that no available font has.
            probe.beginLayout();
            probe.createLine();
            probe.endLayout();
            for (const QGlyphRun &run : probe.glyphRuns())
                for (const quint32 glyph : run.glyphIndexes())
                    EXPECT_NE(glyph, 0u) << "a character without a glyph";
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            const QString name =
                QStringLiteral("voice-recorder-%1-%2.png")
                    .arg(QLatin1String(state), darkMode ? QStringLiteral("dark") : QStringLiteral("light"));
            ASSERT_TRUE(shot.save(QDir(voiceShotChildDir()).filePath(name)));
        }
    }
    // Other tests in the same process expect a clock that runs by itself.
    ui_clock::setManual(false);
}

} // namespace
} // namespace screens_shot_e2e_test

// The own profile in the me pane (light and dark), its sex sheet, the nickname editor and the me page, drawn
// on a real X server by a copy of this program against its own stand-in service (the avatar uploaded through
// it).
#include "app/components/cached_network_image.h"
#include "app/components/http_header_net_work_image.h"
#include "app/provider/user_info_vm.h"
#include "app/views/my/edit_nickname_view.h"
#include "app/views/my/my.h"
#include "app/views/my/my_info.h"
#include "app/views/my/my_menu.h"
#include "app/views/my/sex_sheet.h"
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/scoped_env.h"

namespace screens_shot_e2e_test {
namespace {

// Set by the parent for the copy alone. The folder in it is where the five pictures are to go.
QString profileShotChildDir()
{
    return qEnvironmentVariable("TELVI_PROFILE_SHOT_DIR");
}

// The themes are part of these names, because only the profile pane is drawn in both. The list is
// therefore turned into files without adding themes to it.
const char *const kProfileShotNames[] = {"profile-me-pane-light", "profile-me-pane-dark", "profile-sex-sheet",
                                         "profile-edit-nickname", "profile-my-page"};

class ProfileShotsOnX : public HttpTestBase {};

// The five pictures have to be there, and of the two panes the dark one must be darker. The margin
// is 40 here, less than in expectDarkerThanLight.
TEST_F(ProfileShotsOnX, ProfileEditorsAndTheMePage)
{
    if (!profileShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const ShotsFromACopy shots =
        drawShotsInACopyOnX("TELVI_PROFILE_SHOT_DIR", QStringLiteral("ProfileShotsOnX.DrawnOnTheXServer"),
                            shotFiles(kProfileShotNames, false));
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    EXPECT_LT(meanLightness(shots.at(QStringLiteral("profile-me-pane-dark.png"))) + 40,
              meanLightness(shots.at(QStringLiteral("profile-me-pane-light.png"))));
}

// Gives the user a record and a real uploaded avatar, draws the pane in both themes and then goes
// on in one narrow window through the sheet, the editor and the me page. The later part works on
// one navigator, so each page is closed before the next click.
TEST_F(ProfileShotsOnX, DrawnOnTheXServer)
{
    if (profileShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    // Avatars are looked up on this program's stand-in service and shown without fading in.
    ScopedEnv cdn("TELVI_IMAGE_CDN_HOST", dev().baseUrl().toUtf8());
    // Pictures appear at once at full strength, so a shot taken right after a picture has loaded
    // does not catch it half faded in.
    CachedNetworkImage::fadeDurationMs = 0;
    Json record = Json::object();
    record["user_uid"] = "p1";
    record["nickname"] = "小林 Lin";
    record["accountNumber"] = "lin2026";
    record["userVip"] = "2";
    record["user_sex"] = "1";
    record["birthday"] = "1990-05-04 00:00:00";
    record["whatsUp"] = "周末爬山，平日写代码，喜欢一切带 😀 的东西";
    dev().setUserRecord(QStringLiteral("p1"), record);
    // The same record is given to the service above and to the app here. They have to agree, or a
    // refresh from the service would change what the page shows.
    UserInfoVm::instance().updateUserInfo(AuthedInfo::fromJson(record).value());

    // An avatar of our own, uploaded the way the profile page does it.
    QTemporaryDir pictures;
    {
        // A head and shoulders in a dark colour on orange, so it can be seen in the picture that
        // the user's own avatar is shown. The inner block ends the painter and frees the image
        // after the file was saved.
        QImage face(160, 160, QImage::Format_RGB32);
        face.fill(QColor(0xF4, 0xA2, 0x61));
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x26, 0x46, 0x53));
        p.drawEllipse(QPointF(80, 64), 30, 30);
        p.drawEllipse(QRectF(30, 104, 100, 90));
        p.end();
        ASSERT_TRUE(face.save(pictures.filePath(QStringLiteral("face.jpg")), "JPEG"));
    }
    foundations_test::run(
        UserInfoVm::instance().updateUserAvatar(pictures.filePath(QStringLiteral("face.jpg")), {}), 10000);
    // The stamp is set once an avatar has been uploaded, so a failed upload stops the test before
    // any page is drawn.
    ASSERT_TRUE(UserInfoVm::instance().avatarStamp().has_value());

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // Waits a little for pending paints, grabs the screen and saves it under the full file name,
    // to which only the ending is added.
    const auto save = [&](QWidget &window, const char *name) {
        test_wait::drain(40);
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        ASSERT_TRUE(
            shot.save(QDir(profileShotChildDir()).filePath(QLatin1String(name) + QStringLiteral(".png"))));
    };
    // Shows a window and answers whether it came onto the screen. It returns the result instead of
    // asserting, so the caller's line appears in a failure.
    const auto shown = [](QWidget &window) {
        window.show();
        return test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    };

    // The profile in the me pane: the menu on the left, the page in the detail pane.
    for (const bool darkMode : {false, true}) {
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QWidget window;
        window.setPalette(themes.currentTheme().palette());
        window.setAutoFillBackground(true);
        window.setFixedSize(1100, 720);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The menu keeps 300 pixels and the pane takes the rest of the row, which leaves 800 of
        // the 1100.
        auto *menu = new MyMenu(DesktopMyDestination::profile, {}, &window);
        menu->setFixedWidth(300);
        row->addWidget(menu);
        auto *pane = new Navigator(&window);
        row->addWidget(pane, 1);
        // The blank page underneath makes the profile a page that was opened in the pane and not
        // its first one.
        pane->pushPage(new QWidget, Navigator::Transition::none);
        auto *profile = new MyInfo;
        pane->pushPage(profile, Navigator::Transition::none);
        ASSERT_TRUE(shown(window));
        // The uploaded picture arrives before the shot.
        auto *avatar = qobject_cast<HttpHeaderNetWorkImage *>(profile->avatarView());
        ASSERT_NE(avatar, nullptr);
        EXPECT_TRUE(test_wait::until([&] { return !avatar->avatarView()->image().isNull(); }, 15000));
        // The record holds the sex as "1" and the birthday with a time of day behind it. The rows
        // show the word and the date alone.
        EXPECT_EQ(profile->rowValue(MyInfo::Row::sex), QStringLiteral("男"));
        EXPECT_EQ(profile->rowValue(MyInfo::Row::birthday), QStringLiteral("1990-05-04"));
        save(window, darkMode ? "profile-me-pane-dark" : "profile-me-pane-light");
    }

    // Everything after the two panes is drawn in the light theme only.
    themes.setMode(ThemeManager::ThemeMode::light);
    QWidget window;
    window.setPalette(themes.currentTheme().palette());
    window.setAutoFillBackground(true);
    window.setFixedSize(460, 820);
    auto *nav = new Navigator(&window);
    nav->setGeometry(window.rect());
    // The sheet opens on the root navigator, and the checks below look for it on this one.
    nav->setRoot(true);
    nav->pushPage(new QWidget, Navigator::Transition::none);
    auto *profile = new MyInfo;
    nav->pushPage(profile, Navigator::Transition::none);
    ASSERT_TRUE(shown(window));
    profile->row(MyInfo::Row::sex)->click();
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SexSheet *>(nav->topWidget()) != nullptr; }));
    save(window, "profile-sex-sheet");
    qobject_cast<SexSheet *>(nav->topWidget())->cancelButton()->click();
    // The sheet has to be gone before the next row is clicked, so the profile is waited for as the
    // topmost widget.
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == profile; }));

    profile->row(MyInfo::Row::nick)->click();
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<EditNicknameView *>(nav->topWidget()) != nullptr; }));
    auto *editor = qobject_cast<EditNicknameView *>(nav->topWidget());
    editor->field()->setFocus();
    // Three typed letters give 3/10, so the editor counts what stands in its field and the limit
    // is ten.
    QTest::keyClicks(editor->field(), QStringLiteral("Lin"));
    EXPECT_EQ(editor->counter()->text(), QStringLiteral("3/10"));
    save(window, "profile-edit-nickname");
    // Back to the profile, and the me page is then pushed on top of it.
    nav->pop();

    auto *me = new My;
    nav->pushPage(me, Navigator::Transition::none);
    auto *card = qobject_cast<HttpHeaderNetWorkImage *>(me->cardAvatar());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(test_wait::until([&] { return !card->avatarView()->image().isNull(); }, 15000));
    save(window, "profile-my-page");
    // Gives up the role of root while the navigator still exists, so that nothing is left pointing
    // at it when the window is destroyed.
    nav->setRoot(false);
}

} // namespace
} // namespace screens_shot_e2e_test

// The feedback form with two pictures chosen (light and dark), the auto-reply settings with a reply text, and
// the VIP dialog a member-to-be meets there, drawn on a real X server by a copy of this program against its
// own stand-in service.
#include "app/components/confirm_dialog.h"
#include "app/utils/permission_apply_utils.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/my/set/auto_reply_setting_page.h"
#include "app/views/my/set/feedback_view.h"
#include "engine/services/permission_service.h"
#include "tests/chat/fake_file_picker.h"
#include <QPlainTextEdit>
#include <QToolButton>

namespace screens_shot_e2e_test {
namespace {

// Read by both halves, as in the other suites: the checking one does its work when it is empty,
// the drawing one when it is set.
QString feedbackShotChildDir()
{
    return qEnvironmentVariable("TELVI_FEEDBACK_SHOT_DIR");
}

const char *const kFeedbackShotNames[] = {"feedback-two-pictures-light", "feedback-two-pictures-dark",
                                          "auto-reply-content", "auto-reply-vip-dialog"};

// Grants any permission at once, so that adding pictures goes straight on to the file picker and
// no question appears in the picture.
class FeedbackShotStorage : public PermissionService {
public:
    QCoro::Task<Status> check(Kind) override { co_return Status::Granted; }
    QCoro::Task<Status> request(Kind) override { co_return Status::Granted; }
    bool openSettings() override { return false; }
};

class FeedbackShotsOnX : public HttpTestBase {};

// Checks all four sizes, the two themes of the form, and that the page lies darker under the
// dialog. The last comparison uses two shots of the same kind of page, so the difference comes
// from the dimming.
TEST_F(FeedbackShotsOnX, FeedbackAutoReplyAndItsVipDialog)
{
    if (!feedbackShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const QStringList files = shotFiles(kFeedbackShotNames, false);
    const ShotsFromACopy shots = drawShotsInACopyOnX(
        "TELVI_FEEDBACK_SHOT_DIR", QStringLiteral("FeedbackShotsOnX.DrawnOnTheXServer"), files);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    for (const QString &file : files)
        EXPECT_EQ(shots.at(file).size(), QSize(460, 820)) << file.toStdString();
    EXPECT_LT(meanLightness(shots.at(QStringLiteral("feedback-two-pictures-dark.png"))) + 40,
              meanLightness(shots.at(QStringLiteral("feedback-two-pictures-light.png"))));
    // The dialog dims the page below it.
    EXPECT_LT(meanLightness(shots.at(QStringLiteral("auto-reply-vip-dialog.png"))) + 40,
              meanLightness(shots.at(QStringLiteral("auto-reply-content.png"))));
}

// Shows the form with two picked pictures in both themes and then, in the light one, the reply
// settings of a member followed by those of a user without membership.
TEST_F(FeedbackShotsOnX, DrawnOnTheXServer)
{
    if (feedbackShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    Json record = Json::object();
    record["user_uid"] = "r1";
    record["nickname"] = "小林 Lin";
    record["userVip"] = "1";
    record["automaticReplyStatus"] = "1";
    record["automaticReplyContent"] = "您好，我正在开会，稍后回复您。Busy now, back soon 😀";
    // The record goes to the service, from which the settings page loads, and to the app's own
    // user as well.
    dev().setUserRecord(QStringLiteral("r1"), record);
    UserInfoVm::instance().updateUserInfo(AuthedInfo::fromJson(record).value());

    QTemporaryDir pictures;
    // Draws a picture file in the temporary folder and answers its path. The folder lives to the
    // end of the test, as the form shows the files from there.
    const auto picture = [&](const QString &name, QColor sky) {
        QImage image(300, 400, QImage::Format_RGB32);
        image.fill(sky);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3C, 0x8D, 0x4E));
        painter.drawEllipse(QRect(-80, 240, 360, 260));
        painter.setBrush(QColor(0xFF, 0xD5, 0x4F));
        painter.drawEllipse(QRect(200, 50, 60, 60));
        painter.end();
        const QString path = pictures.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    PickerHost host;
    // The answer is given to the picker beforehand. It hands both paths out as soon as it is
    // asked, and no dialog opens.
    host.picker->answer = {picture(QStringLiteral("screen-1.png"), QColor(0x8E, 0xC9, 0xF2)),
                           picture(QStringLiteral("screen-2.png"), QColor(0xF4, 0xA2, 0x61))};
    FeedbackShotStorage storage;
    // The provider refers to the local object above, so it must not stay in place after that
    // object is gone. It is taken out again at the end of the test.
    PermissionApplyUtils::serviceProvider = [&storage] { return &storage; };

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    const auto save = [&](QWidget &window, const char *name) {
        test_wait::drain(40);
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        ASSERT_TRUE(
            shot.save(QDir(feedbackShotChildDir()).filePath(QLatin1String(name) + QStringLiteral(".png"))));
    };
    const auto shown = [](QWidget &window) {
        window.show();
        return test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    };
    // Prepares a window of the common size with a root navigator and a blank first page, and
    // answers the navigator. The caller owns the window, and the navigator belongs to it as a
    // child.
    const auto frame = [&](QWidget &window) {
        window.setPalette(themes.currentTheme().palette());
        window.setAutoFillBackground(true);
        window.setFixedSize(460, 820);
        auto *nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        nav->setRoot(true);
        nav->pushPage(new QWidget, Navigator::Transition::none);
        return nav;
    };

    for (const bool darkMode : {false, true}) {
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QWidget window;
        Navigator *nav = frame(window);
        auto *form = new FeedbackView;
        nav->pushPage(form, Navigator::Transition::none);
        ASSERT_TRUE(shown(window));
        // Begins to listen before the click, because the prepared picker may answer right away.
        QSignalSpy picked(form, &FeedbackView::picturesPicked);
        form->addTile()->click();
        ASSERT_TRUE(test_wait::forSpy(picked));
        ASSERT_EQ(form->pictures().size(), 2);
        form->descriptionField()->setPlainText(QStringLiteral("发送图片时一直转圈，重启后也不行 😢"));
        form->contactField()->setText(QStringLiteral("QQ 12345678"));
        // The 16 Chinese characters and signs, one space and the emoji make 18. QString would
        // count the emoji as two units and come to 19, so the form has to count whole characters.
        EXPECT_EQ(form->counterLabel()->text(), QStringLiteral("18/500")) << "an emoji is one character";
        save(window, darkMode ? "feedback-two-pictures-dark" : "feedback-two-pictures-light");
        // Each round has a navigator of its own, and its role as root is given up before the
        // window goes.
        nav->setRoot(false);
    }

    themes.setMode(ThemeManager::ThemeMode::light);
    {
        QWidget window;
        Navigator *nav = frame(window);
        auto *page = new AutoReplySettingPage;
        // The page asks the service for the reply when it opens. The signal tells when the switch
        // and the text have been filled in.
        QSignalSpy loaded(page, &AutoReplySettingPage::replyLoaded);
        nav->pushPage(page, Navigator::Transition::none);
        ASSERT_TRUE(shown(window));
        ASSERT_TRUE(test_wait::forSpy(loaded));
        EXPECT_TRUE(page->statusSwitch()->isChecked());
        // Compared with the record itself, so the text can be changed in one place.
        EXPECT_EQ(page->content(), json_util::text(record, "automaticReplyContent"));
        save(window, "auto-reply-content");

        // A member-to-be: turning the switch on meets the VIP dialog.
        UserInfoVm::instance().patchCurrentUser([](AuthedInfo &r) {
            r.userVip = QStringLiteral("0");
            r.automaticReplyStatus = QStringLiteral("0");
        });
        auto *other = new AutoReplySettingPage;
        nav->pushPage(other, Navigator::Transition::none);
        test_wait::drain(10);
        // Turning it on needs a membership, so the dialog appears instead and the switch must go
        // back to off, which is checked after the dialog is visible.
        other->statusSwitch()->click();
        ASSERT_TRUE(test_wait::until([&] { return other->vipDialog() && other->vipDialog()->isVisible(); }));
        EXPECT_FALSE(other->statusSwitch()->isChecked());
        save(window, "auto-reply-vip-dialog");
        nav->setRoot(false);
    }
    // Taken out before the storage object it refers to is destroyed at the end of the function.
    PermissionApplyUtils::serviceProvider = nullptr;
}

} // namespace
} // namespace screens_shot_e2e_test

// The contacts tab with a friend's profile open beside the list (Chinese, Latin and emoji names, the index
// bar), the new friends with two requests, and adding friends with the own code, drawn on a real X server by
// a copy of this program against its own stand-in service.
#include "app/components/card_menu.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/views/contact/add_friends.h"
#include "app/views/contact/contact.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/new_friends.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/contact/widget/index_bar.h"

namespace screens_shot_e2e_test {
namespace {

// The folder that the checking half passes on. It is empty in an ordinary run.
QString contactShotChildDir()
{
    return qEnvironmentVariable("TELVI_CONTACT_SHOT_DIR");
}

// The tab is drawn in the light theme alone, so the names stand for the files as they are.
const char *const kContactShotNames[] = {"contacts-tab-profile", "contacts-new-friends", "contacts-add-menu",
                                         "contacts-add-friends"};

class ContactShotsOnX : public HttpTestBase {};

// Compares sizes only; that the right content was on the screen is asserted by the drawing half
// before each shot.
TEST_F(ContactShotsOnX, TheTabWithAProfileNewFriendsAndAddingFriends)
{
    if (!contactShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const QStringList files = shotFiles(kContactShotNames, false);
    const ShotsFromACopy shots = drawShotsInACopyOnX(
        "TELVI_CONTACT_SHOT_DIR", QStringLiteral("ContactShotsOnX.DrawnOnTheXServer"), files);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    for (const QString &file : files)
        EXPECT_EQ(shots.at(file).size(), QSize(1100, 720)) << file.toStdString();
}

// Fills the contacts on the service, loads them into the app and then moves through a single
// window: a profile, the requests, the add menu and the page for adding friends. Each step
// replaces the page in the detail pane.
TEST_F(ContactShotsOnX, DrawnOnTheXServer)
{
    if (contactShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    // Jumps to a letter happen at once, so no shot is taken while the list is still moving.
    Contact::letterScrollDuration = std::chrono::milliseconds(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    signIn(QStringLiteral("me"), QStringLiteral("小明 Ming"));
    // The page for adding friends shows the own code and account, which the plain sign-in of the
    // fixture does not fill in.
    UserInfoVm::instance().patchCurrentUser(
        [](AuthedInfo &me) {
            me.phone = QStringLiteral("13900000000");
            me.accountNumber = QStringLiteral("ming2026");
        },
        true);
    contacts.addUser(Json{{"user_uid", "me"}, {"nickname", "小明 Ming"}});
    // Names in Chinese, in Latin letters and with an emoji at the start, so the list has to sort
    // and group all three kinds.
    const char *const names[][2] = {
        {"f01", "张伟"},  {"f02", "李娜"},    {"f03", "Amy Chen"}, {"f04", "bob 🎈"},  {"f05", "🐱 Kitty"},
        {"f06", "Zoe 🌟"}, {"f07", "王芳"},    {"f08", "陈静"},     {"f09", "Dave 😀"}, {"f10", "刘洋"},
        {"f11", "黄强"},  {"f12", "Grace 🎵"}, {"f13", "周杰"},     {"f14", "Heidi"},  {"f15", "吴昊"}};
    for (const auto &person : names) {
        Json record{{"user_uid", person[0]},
                    {"nickname", person[1]},
                    {"accountNumber", std::string("acc_") + person[0]}};
        // One friend is a member, f03, and hers is the profile that is opened later, so the
        // picture shows the mark of a membership.
        if (std::string(person[0]) == "f03")
            record["userVip"] = "2";
        contacts.addUser(record);
        contacts.addFriend(QStringLiteral("me"), QString::fromUtf8(person[0]));
        contacts.addFriend(QString::fromUtf8(person[0]), QStringLiteral("me"));
    }
    // Two people who are no friends. They need records of their own, since the requests below
    // refer to them by id.
    contacts.addUser(Json{{"user_uid", "s1"}, {"nickname", "Stranger Danger Long"}});
    contacts.addUser(Json{{"user_uid", "s2"}, {"nickname", "林小雨"}});
    contacts.addFriendRequest(QStringLiteral("me"), QStringLiteral("s1"), QStringLiteral("我是在群里认识的"),
                              1765843200000);
    contacts.addFriendRequest(QStringLiteral("me"), QStringLiteral("s2"), QStringLiteral("你好 👋"),
                              1765929600000);
    // Both calls fill the app's friend store before the page is made. The second one brings the
    // number for the dot on the first row.
    foundations_test::run(FriendVm::instance().getFriendList(), 10000);
    foundations_test::run(FriendVm::instance().getUnhandledFriendRequestCount(), 10000);

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    themes.setMode(ThemeManager::ThemeMode::light);
    QWidget window;
    window.setPalette(themes.currentTheme().palette());
    window.setAutoFillBackground(true);
    window.setFixedSize(1100, 720);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *page = new Contact;
    column->addWidget(page);
    window.show();
    ASSERT_TRUE(
        test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    // Saves the window under the given name. The window is the same for the four shots, so what
    // they show depends on the order of the steps.
    const auto save = [&](const char *name) {
        test_wait::drain(40);
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        ASSERT_TRUE(
            shot.save(QDir(contactShotChildDir()).filePath(QLatin1String(name) + QStringLiteral(".png"))));
    };
    // Four fixed rows stand above the 15 friends, so the list is complete at 19 rows.
    ASSERT_TRUE(test_wait::until([&] { return page->list()->cellModel()->rowCount() == 4 + 15; }));
    EXPECT_TRUE(page->indexBarShown());
    // The dot on the row of new friends counts the two requests added above.
    EXPECT_EQ(page->list()->cellModel()->cellAt(0).dot, 2);

    // The row is looked up by the friend's key and not by a position, which would change with the
    // sorting of the names.
    page->list()->activate(page->list()->cellModel()->rowOfKey(QStringLiteral("user:f03")));
    ASSERT_TRUE(test_wait::until([&] {
        auto *profile = qobject_cast<FriendInfo *>(page->detailNavigator()->topPage());
        return profile && profile->showsFriend();
    }));
    // Gives requests that are still under way up to 5 seconds to end, so the profile is complete
    // in the shot. The result is not checked; a slow request costs time but does not fail the
    // test.
    test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
    save("contacts-tab-profile");

    // The first row leads to the new friends, the one whose dot was checked above.
    page->list()->activate(0);
    NewFriends *requests = nullptr;
    // The page is looked up again in each round, as it takes the place of the profile only after
    // the click has been handled.
    ASSERT_TRUE(test_wait::until([&] {
        requests = qobject_cast<NewFriends *>(page->detailNavigator()->topPage());
        return requests && requests->list()->model()->rowCount() == 2;
    }));
    save("contacts-new-friends");

    page->addButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return page->addMenu()->isVisible(); }));
    save("contacts-add-menu");
    // The menu is closed by hand and its third entry triggered directly, so no click has to hit
    // the entry on the screen.
    page->addMenu()->hide();
    page->addMenu()->actions().at(2)->trigger();
    ASSERT_TRUE(test_wait::until(
        [&] { return qobject_cast<AddFriends *>(page->detailNavigator()->topPage()) != nullptr; }));
    test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
    save("contacts-add-friends");
}

} // namespace
} // namespace screens_shot_e2e_test

// The group membership pages on an X server in both themes: the mention picker of the group's owner (the
// everyone row and two ticks), the user's groups, and the card of a group found by its good number.
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/group/my_group.h"
#include "app/views/chat/group/search_group_info.h"

namespace screens_shot_e2e_test {
namespace {

// Set only in the copy that draws the group pages.
QString groupMemberShotChildDir()
{
    return qEnvironmentVariable("TELVI_GROUP_MEMBER_SHOT_DIR");
}

const char *const kGroupMemberShotNames[] = {"group-mention-picker", "group-my-groups", "group-card"};

class GroupMemberShotsOnX : public HttpTestBase {};

// Three pages in two themes. What they contain is asserted by the drawing half, so here the
// brightness of each pair is enough.
TEST_F(GroupMemberShotsOnX, MentionPickerMyGroupsAndTheGroupCardInLightAndDark)
{
    if (!groupMemberShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const ShotsFromACopy shots = drawShotsInACopyOnX("TELVI_GROUP_MEMBER_SHOT_DIR",
                                                     QStringLiteral("GroupMemberShotsOnX.DrawnOnTheXServer"),
                                                     shotFiles(kGroupMemberShotNames, true));
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    expectDarkerThanLight(shots, kGroupMemberShotNames);
}

// Builds three groups around the signed-in user: one she owns, one where she is an admin and one
// she does not belong to. The mention picker needs the first, the list the first two and the card
// the third.
TEST_F(GroupMemberShotsOnX, DrawnOnTheXServer)
{
    if (groupMemberShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    signIn(QStringLiteral("me"), QStringLiteral("小明 Ming"));
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g1"),
                    Json{{"g_name", "周末徒步群 🏔"}, {"g_owner_user_uid", "me"}});
    // Ten members, the user herself included. The picker leaves her out, which is why it is
    // expected to show 9.
    const char *const members[][2] = {{"me", "小明 Ming"}, {"m1", "Amy 王"}, {"m2", "白雪"},   {"m3", "陈静"},
                                      {"m4", "Bob"},       {"m5", "邓超"},   {"m6", "高峰 😀"}, {"m7", "黄强"},
                                      {"m8", "Ivan"},      {"m9", "李娜"}};
    for (const auto &member : members)
        groups.addMember(QStringLiteral("g1"), QString::fromUtf8(member[0]), QString::fromUtf8(member[1]));
    groups.addGroup(QStringLiteral("g2"),
                    Json{{"g_name", "项目组 Alpha 讨论区"}, {"g_owner_user_uid", "m1"}});
    groups.addMember(QStringLiteral("g2"), QStringLiteral("m1"), QStringLiteral("Amy 王"));
    // The true at the end makes the user an admin of the group that another person owns.
    groups.addMember(QStringLiteral("g2"), QStringLiteral("me"), QStringLiteral("小明"), true);
    groups.addGroup(QStringLiteral("g3"), Json{{"g_name", "好号群"},
                                               {"g_owner_user_uid", "m2"},
                                               {"groupNumber", "888888"},
                                               {"beautifulAccount", true}});
    // The user is not among the members of this group, so it is absent from her list and its card
    // offers to join it.
    groups.addMember(QStringLiteral("g3"), QStringLiteral("m2"), QStringLiteral("白雪"));
    groups.addMember(QStringLiteral("g3"), QStringLiteral("m3"), QStringLiteral("陈静"));
    // The picker reads the owner and the members from the current group, so the group is chosen
    // and its state loaded before the page is made.
    ChatVM::instance().setTargetId(QStringLiteral("g1"), 2);
    foundations_test::run(GroupVm::instance().prepareCurrentGroupState(QStringLiteral("g1")), 10000);
    foundations_test::run(GroupVm::instance().getGroupList(), 10000);
    // The record is taken straight from the service and turned into what a search would have
    // found, so no search page has to be gone through.
    const GroupInfoEntity found = GroupInfoEntity::fromJson(*groups.group(QStringLiteral("g3"))).value();

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QWidget window;
        window.setPalette(themes.currentTheme().palette());
        window.setAutoFillBackground(true);
        window.setFixedSize(460, 760);
        auto *nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        nav->pushPage(new QWidget(), Navigator::Transition::none);
        window.show();
        ASSERT_TRUE(
            test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        // Lets open requests finish for up to 5 seconds, runs the paints and saves the screen
        // under the name and the theme.
        const auto save = [&](const char *name) {
            test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
            test_wait::drain(40);
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(
                shot.save(QDir(groupMemberShotChildDir())
                              .filePath(QStringLiteral("%1-%2.png")
                                            .arg(QLatin1String(name), darkMode ? QStringLiteral("dark")
                                                                               : QStringLiteral("light")))));
        };

        auto *picker = new MemberGroup(
            QVariant::fromValue(MemberGroupArguments{MemberGroupArguments::mention, QStringLiteral("g1")}));
        nav->pushPage(picker, Navigator::Transition::none);
        // Waits for the loaded flag and for the nine other members, so that the ticks below fall
        // on rows that exist.
        ASSERT_TRUE(test_wait::until(
            [&] { return picker->isLoaded() && picker->list()->cellModel()->rowCount() == 9; }));
        // The row for everyone stands above the list and is offered here because the user owns the
        // group.
        ASSERT_NE(picker->rowAboveList(), nullptr);
        // The ticks are set in the shared selection by the members' ids. They are made anew in
        // each theme, after the picker was opened.
        SearchUserVm::instance().setSelectStatus(QStringLiteral("m2"), true);
        SearchUserVm::instance().setSelectStatus(QStringLiteral("m4"), true);
        save("group-mention-picker");

        auto *mine = new MyGroup;
        nav->pushPage(mine, Navigator::Transition::none);
        // The two groups the user belongs to, g1 and g2.
        ASSERT_TRUE(test_wait::until([&] { return mine->list()->model()->rowCount() == 2; }));
        save("group-my-groups");

        auto *card = new SearchGroupInfo(QVariant::fromValue(found));
        nav->pushPage(card, Navigator::Transition::none);
        EXPECT_EQ(card->button()->text(), QStringLiteral("加入群聊"));
        save("group-card");
    }
}

// The settings hub in the me pane (light, then dark through its own theme page), the notification dialog,
// About, the font page at 41/7, and one chat before and after the offset 7.
TEST_F(ScreensShotE2e, SettingsHubItsDialogsAboutTheFontPageAndAChatAtTwoOffsets)
{
    // One single session for the whole walk: the chat at the standard size, the settings and their
    // pages, then the same chat at the larger size in the dark theme, and finally the log-out.
    // Font and theme are changed through the program's own pages, so nothing is written into the
    // preferences from outside.
    seed();
    auto session = startProgram();
    signIn(*session);
    ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
    ASSERT_TRUE(ok(session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                {QStringLiteral("width"), 1100},
                                                {QStringLiteral("height"), 720}})));
    // The class together with a text, because the settings page and a dialog over it have the same
    // class and differ only in what they show.
    const auto showing = [&](const QString &pageClass, const QString &text) {
        return session->waitForState([&](const QJsonObject &state) {
            return classShown(state, pageClass) && SigninSession::texts(state).contains(text);
        });
    };
    // Used twice, before and after the change of the font, so that the two pictures show the same
    // messages.
    const auto openChat = [&] {
        ASSERT_TRUE(ok(whenDone([&] {
            return session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                                {QStringLiteral("text"), kPeerName}});
        })));
        const QStringList messages = waitForRow(*session, kLastFromPeer);
        ASSERT_TRUE(anyContains(messages, kLastFromPeer)) << messages.join(QLatin1Char('|')).toStdString();
    };
    waitForRow(*session, kPeerName);
    openChat();
    shootAndCheck(*session, QStringLiteral("settings-chat-font-0.png"));

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-me")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("my-menu-settings")); })));
    const QJsonObject hub = showing(QStringLiteral("Setting"), QStringLiteral("退出登录"));
    ASSERT_TRUE(classShown(hub, QStringLiteral("Setting"))) << compact(hub);
    shootAndCheck(*session, QStringLiteral("settings-hub-light.png"));

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("settingNoticeSwitch")); })));
    // The dialog lies over the settings, so the class stays the same and its title is waited for.
    const QJsonObject notice = showing(QStringLiteral("Setting"), QStringLiteral("关闭消息通知"));
    ASSERT_TRUE(SigninSession::texts(notice).contains(QStringLiteral("关闭后，您将不会接任何新消息通知提醒")))
        << compact(notice);
    shootAndCheck(*session, QStringLiteral("settings-notice-dialog.png"));
    // Cancelled, so that the notifications stay as they were.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("confirmCancel")); })));

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("settingRow8")); })));
    const QJsonObject about = showing(QStringLiteral("About"), QStringLiteral("当前版本"));
    ASSERT_TRUE(classShown(about, QStringLiteral("About"))) << compact(about);
    shootAndCheck(*session, QStringLiteral("settings-about.png"), 4);
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("navImpliedBack")); })));

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("settingRow2")); })));
    const QJsonObject font = showing(QStringLiteral("SetFontView"), QStringLiteral("预览字体大小"));
    // The page has to be open before the presses below are counted, since each of them moves the
    // size by one stop.
    ASSERT_TRUE(classShown(font, QStringLiteral("SetFontView"))) << compact(font);
    // From the standard size (0, between the first two stops) six stops up is 41/7.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("setFontLarger")); })));
    // Taken one press before the end, so the name has the offset 41/7, about 5.86. The next press
    // leads to the 7 that the later pictures carry in their names.
    shootAndCheck(*session, QStringLiteral("settings-font-41-7.png"), 5);
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("setFontLarger")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("setFontComplete")); })));
    // Completing the font page leads back to the settings, which are waited for before their next
    // row is clicked.
    const QJsonObject larger = showing(QStringLiteral("Setting"), QStringLiteral("退出登录"));
    ASSERT_TRUE(classShown(larger, QStringLiteral("Setting"))) << compact(larger);

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("settingRow4")); })));
    ASSERT_TRUE(classShown(showing(QStringLiteral("SetThemeView"), QStringLiteral("跟随系统设置")),
                           QStringLiteral("SetThemeView")));
    // Switches to the dark theme while the program is running; in the other tests it is chosen
    // between two starts.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("setThemeDarkSwitch")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("navImpliedBack")); })));
    const QJsonObject dark = showing(QStringLiteral("Setting"), QStringLiteral("退出登录"));
    ASSERT_TRUE(classShown(dark, QStringLiteral("Setting"))) << compact(dark);
    // The first picture with both changes in it, the larger font and the dark theme.
    shootAndCheck(*session, QStringLiteral("settings-hub-dark-font-7.png"));

    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-messages")); })));
    // Clicks the same conversation again, now reached from the settings by way of the rail.
    openChat();
    shootAndCheck(*session, QStringLiteral("settings-chat-font-7.png"));

    // Log-out from the me pane: the question over the pane, then the login page alone on the window. Back
    // near the standard size first, in a taller window, so the last row is on screen.
    const auto resize = [&](int height) {
        // Takes the height as a parameter, because the log-out needs a taller window than the
        // pictures do.
        return session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                            {QStringLiteral("width"), 1100},
                                            {QStringLiteral("height"), height}});
    };
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-me")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("my-menu-settings")); })));
    // Kept and printed on a failure: at the large font the rows are taller, and the answer tells
    // whether this one could be reached.
    const QJsonObject back = whenDone([&] { return session->click(QStringLiteral("settingRow2")); });
    ASSERT_TRUE(ok(back)) << compact(back);
    ASSERT_TRUE(classShown(showing(QStringLiteral("SetFontView"), QStringLiteral("预览字体大小")),
                           QStringLiteral("SetFontView")));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("setFontSmaller")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("setFontComplete")); })));
    // At 880 the window still fits on the display, which is 900 high, and the last row of the
    // settings is inside it.
    ASSERT_TRUE(ok(resize(880)));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("settingRow10")); })));
    // The question is shown over the settings and is known by its text.
    const QJsonObject question = showing(QStringLiteral("Setting"), QStringLiteral("确定要退出登录吗？"));
    ASSERT_TRUE(SigninSession::texts(question).contains(QStringLiteral("确定要退出登录吗？")))
        << compact(question);
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("confirmOk")); })));
    // The login page must be there and the settings gone in the same state, so that nothing of the
    // signed-in pages remains beside it.
    const QJsonObject login = session->waitForState([&](const QJsonObject &state) {
        return classShown(state, QStringLiteral("Login")) && !classShown(state, QStringLiteral("Setting"));
    });
    ASSERT_TRUE(classShown(login, QStringLiteral("Login"))) << compact(login);
    // Back to 720, the height that shootAndCheck expects of a picture.
    ASSERT_TRUE(ok(resize(720)));
    shootAndCheck(*session, QStringLiteral("settings-after-logout.png"), 3);
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}
} // namespace
} // namespace screens_shot_e2e_test

// The group administration pages on an X server in both themes: the management page of the owner and of an
// admin, the mute page with muted members, and the join requests.
#include "app/views/chat/group/apply_group_member.h"
#include "app/views/chat/group/group_admin_widgets.h"
#include "app/views/chat/group/manage_group.h"
#include "app/views/chat/group/set_group_prohibit_msg.h"
#include "app/views/my/set/widgets/settings_row.h"

namespace screens_shot_e2e_test {
namespace {

// The variable of this suite alone, so the copies of the other suites skip the drawing test below.
QString groupAdminShotChildDir()
{
    return qEnvironmentVariable("TELVI_GROUP_ADMIN_SHOT_DIR");
}

// Listed in the order in which the pages are opened below: three in the own group, then the same
// management page as an admin of another one.
const char *const kGroupAdminShotNames[] = {"group-manage-owner", "group-mute", "group-approvals",
                                            "group-manage-admin"};

class GroupAdminShotsOnX : public HttpTestBase {};

// Eight pictures from one copy, each theme compared with the other page by page.
TEST_F(GroupAdminShotsOnX, ManagementMuteAndApprovalPagesInLightAndDark)
{
    if (!groupAdminShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const ShotsFromACopy shots = drawShotsInACopyOnX("TELVI_GROUP_ADMIN_SHOT_DIR",
                                                     QStringLiteral("GroupAdminShotsOnX.DrawnOnTheXServer"),
                                                     shotFiles(kGroupAdminShotNames, true));
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    expectDarkerThanLight(shots, kGroupAdminShotNames);
}

// Prepares a group that the user owns, with muted members and open requests, and one in which she
// is an admin. The pages are then pushed one upon the other in a single navigator, so each shot
// shows the topmost one.
TEST_F(GroupAdminShotsOnX, DrawnOnTheXServer)
{
    if (groupAdminShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    signIn(QStringLiteral("me"), QStringLiteral("小明 Ming"));
    // The requests of these pages carry the user's id and token among their base parameters, which
    // the sign-in of the fixture alone does not enter here.
    AppInitConfig::instance().baseRequestParam().updateOnceBaseMap(QStringLiteral("me"),
                                                                   QStringLiteral("tok-me"));
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(
        QStringLiteral("g1"),
        Json{{"g_name", "周末徒步群 🏔"}, {"g_owner_user_uid", "me"}, {"groupingVerification", "1"}});
    // Id, name and a mark for those to be muted. The mark is not the last word, as the loop below
    // makes an exception for one of them.
    const char *const members[][3] = {{"me", "小明 Ming", "0"}, {"m1", "Amy 王", "1"}, {"m2", "白雪", "1"},
                                      {"m3", "陈静", "2"},      {"m4", "Bob", "1"},    {"m5", "邓超", "2"},
                                      {"m6", "高峰 😀", "2"},    {"m7", "黄强", "2"},   {"m8", "Ivan", "2"}};
    // A member is muted when the mark is "1" and the second character of the id is not "1". That
    // leaves out m1, who is made the admin instead, and mutes m2 and m4. The mute page is
    // therefore expected to list two, and the management page one admin.
    for (const auto &member : members)
        groups.addMember(QStringLiteral("g1"), QString::fromUtf8(member[0]), QString::fromUtf8(member[1]),
                         QLatin1String(member[0]) == QLatin1String("m1"),
                         Json{{"prohibitMsg", member[2][0] == '1' && member[0][1] != '1' ? "1" : "2"}});
    // The two requests differ in length and content: this one has a reason and a long name, the
    // second comes without a reason, so both forms of the row are in one picture.
    groups.addPendingRequest(QStringLiteral("g1"), Json{{"userUid", "m3"},
                                                        {"beUserUid", "x1"},
                                                        {"beNickname", "周杰伦的朋友们"},
                                                        {"nickname", "陈静"},
                                                        {"avatar", ""},
                                                        {"beTimestamp", "1765850400000"},
                                                        {"beDesc", "大学同学，一起徒步"},
                                                        {"status", 0}});
    groups.addPendingRequest(QStringLiteral("g1"), Json{{"userUid", "m8"},
                                                        {"beUserUid", "x2"},
                                                        {"beNickname", "Zoe"},
                                                        {"nickname", "Ivan the Terrible"},
                                                        {"avatar", ""},
                                                        {"beTimestamp", "1765857600000"},
                                                        {"status", 0}});
    // The user is an admin and not the owner here, which is what the last of the four pages needs.
    groups.addGroup(QStringLiteral("g2"), Json{{"g_name", "项目组 Alpha"}, {"g_owner_user_uid", "m1"}});
    groups.addMember(QStringLiteral("g2"), QStringLiteral("m1"), QStringLiteral("Amy 王"));
    groups.addMember(QStringLiteral("g2"), QStringLiteral("me"), QStringLiteral("小明"), true);

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QWidget window;
        window.setPalette(themes.currentTheme().palette());
        window.setAutoFillBackground(true);
        window.setFixedSize(460, 760);
        auto *nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        nav->pushPage(new QWidget(), Navigator::Transition::none);
        window.show();
        ASSERT_TRUE(
            test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        // Requests still open get up to 5 seconds, then the events are run and the screen is
        // saved. It is a lambda without a result so that it can assert.
        const auto save = [&](const char *name) {
            test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
            test_wait::drain(40);
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(
                shot.save(QDir(groupAdminShotChildDir())
                              .filePath(QStringLiteral("%1-%2.png")
                                            .arg(QLatin1String(name), darkMode ? QStringLiteral("dark")
                                                                               : QStringLiteral("light")))));
        };
        // Makes a group the current one and loads its state. The pages read the user's role from
        // there, so this has to come before a page of that group is made.
        const auto open = [](const QString &gid) {
            ChatVM::instance().setTargetId(gid, 2);
            foundations_test::run(GroupVm::instance().prepareCurrentGroupState(gid), 10000);
        };

        open(QStringLiteral("g1"));
        auto *manage = new ManageGroup(QVariant(QStringLiteral("g1")));
        nav->pushPage(manage, Navigator::Transition::none);
        // The row for disbanding is there for the owner only, so its appearance shows that the
        // role has been loaded.
        ASSERT_TRUE(test_wait::until([&] { return manage->disbandRow()->isVisible(); }));
        // One admin, m1, out of the three that the group may have.
        EXPECT_EQ(manage->setAdminRow()->value(), QStringLiteral("1/3"));
        save("group-manage-owner");

        auto *mute = new SetGroupProhibitMsg(QVariant(QStringLiteral("g1")));
        nav->pushPage(mute, Navigator::Transition::none);
        // The members m2 and m4, as worked out at the loop that added them.
        ASSERT_TRUE(test_wait::until([&] { return mute->muteModel()->rowCount() == 2; }));
        save("group-mute");

        auto *approvals = new ApplyGroupMember(QVariant(QStringLiteral("g1")));
        nav->pushPage(approvals, Navigator::Transition::none);
        // One row for each of the two requests stored above.
        ASSERT_TRUE(test_wait::until([&] { return approvals->requestModel()->rowCount() == 2; }));
        save("group-approvals");

        // Switches to the other group before its page is made. Otherwise the page would be built
        // with the owner's rights from the first one.
        open(QStringLiteral("g2"));
        auto *asAdmin = new ManageGroup(QVariant(QStringLiteral("g2")));
        nav->pushPage(asAdmin, Navigator::Transition::none);
        // The row for muting is waited for, as an admin may use it. Only then is it checked that
        // disbanding is not offered, because before the role is known that row would be hidden as
        // well.
        ASSERT_TRUE(test_wait::until([&] { return asAdmin->muteRow()->isVisible(); }));
        EXPECT_FALSE(asAdmin->disbandRow()->isVisible());
        save("group-manage-admin");
    }
}

} // namespace
} // namespace screens_shot_e2e_test

// A group's own pages on an X server in both themes: the info page of the group's owner (the member tiles
// with the invite and remove tiles, the number, the management row and no leave row) and of a plain member
// (no management row, the leave row), the details page under its description dialog, the notice with its
// editor and time, and the notice editor.
#include "app/views/chat/group/edit_group_info.h"
#include "app/views/chat/group/edit_group_notice.h"
#include "app/views/chat/group/group_notice.h"
#include "app/views/chat/screen/chat_group_info.h"
#include "app/views/chat/widget/input_dialog.h"

namespace screens_shot_e2e_test {
namespace {

// Empty except in the copy that draws the group's own pages.
QString groupInfoShotChildDir()
{
    return qEnvironmentVariable("TELVI_GROUP_INFO_SHOT_DIR");
}

// The two info pages differ in the role of the user, and the other three belong to the group she
// owns.
const char *const kGroupInfoShotNames[] = {"group-info-owner", "group-info-member",
                                           "group-edit-info-desc-dialog", "group-notice",
                                           "group-notice-edit"};

class GroupInfoShotsOnX : public HttpTestBase {};

// The copy gets 60 seconds here, half of the default.
TEST_F(GroupInfoShotsOnX, TheOwnersInfoPageInLightAndDark)
{
    if (!groupInfoShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const ShotsFromACopy shots = drawShotsInACopyOnX("TELVI_GROUP_INFO_SHOT_DIR",
                                                     QStringLiteral("GroupInfoShotsOnX.DrawnOnTheXServer"),
                                                     shotFiles(kGroupInfoShotNames, true), 60000);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    expectDarkerThanLight(shots, kGroupInfoShotNames);
}

// Works through the pages of two groups in both themes. Before each group's page the current group
// is changed, and after each shot the navigator is emptied down to its blank page, so no page is
// left open over data of the other group.
TEST_F(GroupInfoShotsOnX, DrawnOnTheXServer)
{
    if (groupInfoShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    signIn(QStringLiteral("me"), QStringLiteral("小明 Ming"));
    AppInitConfig::instance().baseRequestParam().updateOnceBaseMap(QStringLiteral("me"),
                                                                   QStringLiteral("tok-me"));
    // A fixed day and time, in the zone of the machine, so the notice shows the same time on each
    // run.
    const qint64 noticeAt = QDateTime(QDate(2026, 5, 1), QTime(9, 30)).toMSecsSinceEpoch();
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    // A group I own (tiles, number, details, notice, editor) and one where I am a plain member.
    groups.addGroup(QStringLiteral("g1"),
                    Json{{"g_name", "读书会 Book club 📖"},
                         {"g_owner_user_uid", "me"},
                         {"desc", "每月读一本书，周末线下交流。"},
                         {"g_notice", "本周六下午三点，图书馆二楼见 📚 Bring your notes."},
                         {"g_notice_updateuid", "me"},
                         {"g_notice_updatename", "小明 Ming"},
                         {"g_notice_updatetime", QString::number(noticeAt).toStdString()},
                         {"max_member_count", "500"},
                         {"g_member_count", "4"},
                         {"groupNumber", "88886666"},
                         {"beautifulAccount", true}});
    // The members of the user's own group. The flag passed with them is true for the owner
    // herself.
    const char *const members[][2] = {
        {"me", "小明 Ming"}, {"m1", "王芳 Wendy"}, {"m2", "白雪"}, {"m3", "Bob"}};
    for (const auto &member : members)
        groups.addMember(QStringLiteral("g1"), QString::fromUtf8(member[0]), QString::fromUtf8(member[1]),
                         QLatin1String(member[0]) == QLatin1String("me"));
    groups.addGroup(QStringLiteral("g2"), Json{{"g_name", "周末骑行 Ride"},
                                               {"g_owner_user_uid", "m1"},
                                               {"max_member_count", "200"},
                                               {"g_member_count", "3"},
                                               {"groupNumber", "5201314"}});
    // In this group Wendy is the owner, and the user is one member among three.
    const char *const riders[][2] = {{"m1", "王芳 Wendy"}, {"me", "小明 Ming"}, {"m2", "白雪"}};
    for (const auto &member : riders)
        groups.addMember(QStringLiteral("g2"), QString::fromUtf8(member[0]), QString::fromUtf8(member[1]),
                         QLatin1String(member[0]) == QLatin1String("m1"));

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // Kept because the application's palette is changed in the loop. It is put back at the end, so
    // that later tests in the process do not inherit the dark one.
    const QPalette appPalette = QApplication::palette();
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // The application palette is the theme's, as the app sets it: the labels inside the rows (buttons
        // with a style sheet) take their text colour from it, not from the window's.
        QApplication::setPalette(themes.currentTheme().palette());
        QWidget window;
        window.setPalette(themes.currentTheme().palette());
        window.setAutoFillBackground(true);
        window.setFixedSize(460, 760);
        auto *nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        nav->pushPage(new QWidget(), Navigator::Transition::none);
        window.show();
        ASSERT_TRUE(
            test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        const QString theme = darkMode ? QStringLiteral("dark") : QStringLiteral("light");
        // Sets the current group and waits until its state is loaded. The role that decides about
        // the management and the leave row comes from it.
        auto open = [&](const QString &gid) {
            ChatVM::instance().setTargetId(gid, 2);
            foundations_test::run(GroupVm::instance().prepareCurrentGroupState(gid), 10000);
        };
        auto save = [&](const char *name) {
            test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
            test_wait::drain(40);
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(
                shot.save(QDir(groupInfoShotChildDir())
                              .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), theme))));
        };
        // Takes away whatever lies above the blank page, dialogs included, and lets the closing
        // pages finish.
        auto back = [&] {
            while (nav->depth() > 1)
                nav->pop();
            test_wait::drain(10);
        };

        open(QStringLiteral("g1"));
        auto *page = new ChatGroupInfo(QStringLiteral("g1"));
        nav->pushPage(page, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([&] { return page->tiles().size() == 5; }));
        // The rows follow the role: an owner can manage the group but is not offered to leave it.
        // The member's page below is checked for the opposite.
        EXPECT_TRUE(page->manageRow()->isVisible());
        EXPECT_FALSE(page->exitRow()->isVisible());
        save("group-info-owner");
        back();

        open(QStringLiteral("g2"));
        auto *info = new ChatGroupInfo(QStringLiteral("g2"));
        nav->pushPage(info, Navigator::Transition::none);
        // The tiles appear once the members are loaded, so their number tells when the page can be
        // checked and drawn.
        ASSERT_TRUE(test_wait::until([&] { return info->tiles().size() == 4; }));
        EXPECT_FALSE(info->manageRow()->isVisible());
        EXPECT_TRUE(info->exitRow()->isVisible());
        save("group-info-member");
        back();

        // The current group was changed to g2 for the page before, so the own one has to be set
        // and loaded again.
        open(QStringLiteral("g1"));
        auto *details = new EditGroupInfo(QVariant(QStringLiteral("g1")));
        nav->pushPage(details, Navigator::Transition::none);
        // The button for changing the picture is visible once the page knows that the user may
        // edit, and only then is the dialog opened.
        ASSERT_TRUE(test_wait::until([&] { return details->changeAvatarButton()->isVisible(); }));
        details->openDescDialog();
        // The dialog lies on the navigator like a page, which is why it is found as its topmost
        // widget and also removed by back().
        ASSERT_TRUE(
            test_wait::until([&] { return qobject_cast<InputDialog *>(nav->topWidget()) != nullptr; }));
        save("group-edit-info-desc-dialog");
        back();

        // Uses the group state loaded above; back() has only closed the pages and left the current
        // group unchanged.
        auto *notice = new GroupNotice(QVariant(QStringLiteral("g1")));
        nav->pushPage(notice, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([&] { return notice->content()->isVisible(); }));
        // The editor is offered to the owner. It is opened directly in the next step and not
        // through this button.
        EXPECT_TRUE(notice->editButton()->isVisible());
        save("group-notice");
        auto *editor = new EditGroupNotice(QVariant(QStringLiteral("g1")));
        nav->pushPage(editor, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([&] { return editor->field()->isVisible(); }));
        save("group-notice-edit");
        back();
        // No group is current any more at the end of the round, so the next theme starts from the
        // same state as the first.
        ChatVM::instance().setTargetId(QString(), 2);
    }
    // Ends the change made for the drawing, after the last window is gone.
    QApplication::setPalette(appPalette);
}

} // namespace
} // namespace screens_shot_e2e_test

// The incoming call on an X server: the invitation frame of a caller opens the call screen in the window's
// call host, beside the list pane.
#include "app/desktop/desktop_call_host.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/video_chat_view.h"
#include "app/views/meeting/video_chat_vm.h"
#include "tests/support/scoped_media_rooms.h"

namespace screens_shot_e2e_test {
namespace {

// The copy finds its folder here; elsewhere the value is empty.
QString callShotChildDir()
{
    return qEnvironmentVariable("TELVI_CALL_SHOT_DIR");
}

const char *const kCallShotNames[] = {"call-incoming"};

class CallShotsOnX : public HttpTestBase {};

// A single picture, checked for its size. That it shows the call and not just the list is asserted
// in the copy before it is saved.
TEST_F(CallShotsOnX, TheIncomingCallScreenInTheCallHost)
{
    if (!callShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const QStringList files = shotFiles(kCallShotNames, false);
    const ShotsFromACopy shots = drawShotsInACopyOnX(
        "TELVI_CALL_SHOT_DIR", QStringLiteral("CallShotsOnX.DrawnOnTheXServer"), files, 60000);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    EXPECT_EQ(shots.at(files.front()).size(), QSize(1100, 720));
}

// Feeds an invitation to the listener in the way a received message is passed to it, and waits for
// the call screen to come up by itself. Nothing here opens the screen directly, so the way from
// the message to the window is part of the check.
TEST_F(CallShotsOnX, DrawnOnTheXServer)
{
    if (callShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    signIn(QStringLiteral("me"), QStringLiteral("小明 Ming"));
    // Fake media rooms for the whole test, declared before the window and so still in place when
    // the window is destroyed.
    const ScopedFakeMediaRooms media;

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    themes.setMode(ThemeManager::ThemeMode::light);
    QWidget window;
    window.setPalette(themes.currentTheme().palette());
    window.setAutoFillBackground(true);
    window.setFixedSize(1100, 720);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *root = new Navigator;
    root->setRoot(true);
    column->addWidget(root);
    // A simple label in the place of the conversation list, which is enough to see that the call
    // leaves the list pane visible.
    auto *list = new QLabel(QStringLiteral("会话列表"));
    list->setAlignment(Qt::AlignCenter);
    auto *host = new DesktopCallHost(list);
    // The host is a page of the root navigator, and the call appears inside the host and not as
    // another page above it.
    root->pushPage(host, Navigator::Transition::none);
    window.show();
    ASSERT_TRUE(
        test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

    // An invitation from the other person to the signed-in user. The receiver has to be the user
    // signed in above for the call to be an incoming one.
    CallEntity call;
    call.mode = 1;
    call.fromUserId = QStringLiteral("p1");
    call.fromUserName = QStringLiteral("林小雨");
    call.toUserId = QStringLiteral("me");
    call.toUserName = QStringLiteral("小明 Ming");
    call.chanId = QStringLiteral("ch-shot");
    ChatMessageEventListener listener;
    listener.onMessageReceived(QStringLiteral("fp-call"), QStringLiteral("desktop_p1"), call.toJsonText(),
                               17);
    // The cast gives null as long as nothing or something else is presented, so the wait ends with
    // the call screen only.
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<VideoChatView *>(host->presented()) != nullptr; }));
    test_wait::drain(40);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    ASSERT_TRUE(shot.save(QDir(callShotChildDir()).filePath(QStringLiteral("call-incoming.png"))));
    // The call is held by a singleton that outlives the window, so it is ended here.
    VideoChatVM::instance().disposeVideo();
}

} // namespace
} // namespace screens_shot_e2e_test

// The call screen at each moment and the floating call window over the conversation list, on an X server in
// light and dark, with rooms from the fake room hub and test pictures as the videos.
#include "app/components/floating_room_window.h"
#include "app/utils/app_state.h"
#include "app/utils/im_toast.h"
#include "app/utils/ui_clock.h"
#include "app/views/message/index.h"
#include "engine/plugin_registrar.h"
#include "engine/services/media_video_frames.h"
#include "tests/support/fake_media_room_hub.h"

namespace screens_shot_e2e_test {
namespace {

// Read by the checking half, which then skips, and by the drawing half, which needs the folder.
QString callScreenShotDir()
{
    return qEnvironmentVariable("TELVI_CALL_SCREEN_SHOT_DIR");
}

// The moments of the calls in both themes, twelve pictures in all. The colour checks refer to them
// by these names.
const char *const kCallScreenShotNames[] = {"call-caller-voice",    "call-callee-video",
                                            "call-connected-voice", "call-connected-video",
                                            "call-reconnecting",    "call-floating"};

// How many pixels of `image` are within a small distance of `colour`.
int pixelsOfColour(const QImage &image, QColor colour)
{
    // Narrower than the counts in the other suites, with a limit of 24 on the sum of the
    // differences, so that the buttons and test pictures are not mixed up with similar colours.
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                             std::abs(c.blue() - colour.blue()) <
                         24
                     ? 1
                     : 0;
        }
    }
    return n;
}

// A test picture for a video: a coloured backdrop with a lighter disc, like a face before a wall.
QImage videoPicture(QColor backdrop, QColor face)
{
    // The backdrop colour is what the checks count afterwards, so it has to cover a large part of
    // the picture. The face is there for the eye.
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(backdrop);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(face);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(320, 170), 90, 110);
    p.drawRoundedRect(QRectF(190, 280, 260, 120), 60, 60);
    return picture;
}

class CallScreenShotsOnX : public HttpTestBase {};

// Looks for the colours that belong to each moment, such as the button to cancel or to answer and
// the two test videos, and so notices a call drawn in a wrong state even though the file is there.
TEST_F(CallScreenShotsOnX, EveryMomentInLightAndDark)
{
    if (!callScreenShotDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const QStringList files = shotFiles(kCallScreenShotNames, true);
    const ShotsFromACopy shots = drawShotsInACopyOnX(
        "TELVI_CALL_SCREEN_SHOT_DIR", QStringLiteral("CallScreenShotsOnX.DrawnOnTheXServer"), files, 120000);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    for (const QString &file : files)
        EXPECT_EQ(shots.at(file).size(), QSize(1000, 700)) << file.toStdString();
    const QColor hangup = QColor::fromRgb(0xF2464B);
    const QColor answer = QColor::fromRgb(0x24C168);
    for (const char *theme : {"light", "dark"}) {
        // Gives the picture of one moment in the theme of this round, which the messages name
        // through the trace.
        const auto shot = [&](const char *name) {
            return shots.at(QStringLiteral("%1-%2.png").arg(QLatin1String(name), QLatin1String(theme)));
        };
        SCOPED_TRACE(theme);
        // A caller can only cancel and a callee can answer. The button colours tell the two apart,
        // with the few pixels allowed below leaving room for chance hits elsewhere.
        EXPECT_GT(pixelsOfColour(shot("call-caller-voice"), hangup), 1000) << "the cancel control";
        EXPECT_GT(pixelsOfColour(shot("call-callee-video"), answer), 1000) << "the answer control";
        EXPECT_LT(pixelsOfColour(shot("call-caller-voice"), answer), 50)
            << "no answer control for the caller";
        // Both test pictures show: the peer's blue one full, the own orange one small.
        const QImage video = shot("call-connected-video");
        // The peer's picture fills the screen, so more than 100000 of the 700000 pixels must have
        // its backdrop. The own one has to be visible but small: more than 2000 and fewer than 100
        // * 200 = 20000.
        EXPECT_GT(pixelsOfColour(video, QColor::fromRgb(0x2E5C8A)), 100000);
        EXPECT_GT(pixelsOfColour(video, QColor::fromRgb(0xC8783C)), 2000);
        EXPECT_LT(pixelsOfColour(video, QColor::fromRgb(0xC8783C)), 100 * 200);
        // The floating window is a white box over the list.
        EXPECT_GT(pixelsOfColour(shot("call-floating"), Qt::white), 50 * 50);
    }
    // Only the shot with the list in it is compared, as the list is what follows the theme.
    const char *const floating[] = {"call-floating"};
    expectDarkerThanLight(shots, floating);
}

// Plays three calls per theme: an outgoing voice call up to its floating window, an incoming video
// call, and an outgoing video call with pictures from both sides. The rooms, the clock and the
// pictures are all set by hand, and each call has to be ended before the next begins, because a
// single view model holds the current one.
TEST_F(CallScreenShotsOnX, DrawnOnTheXServer)
{
    if (callScreenShotDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    signIn(QStringLiteral("me"), QStringLiteral("小明 Ming"));
    // The clock stands still from here on, and the length of a call is what the test advances it
    // by.
    ui_clock::setManual(true);
    PluginRegistrar registrar;
    auto rooms = std::make_shared<FakeMediaRoomHub>();
    // The app looks its media service up in this registrar, which is made its host in the next
    // line. Without it the calls would find no rooms to join.
    registrar.registerService<MediaRoomService>(rooms);
    app_state::setHost(app_state::binaryMessenger(), &registrar);
    VideoChatVM &vm = VideoChatVM::instance();
    // An outgoing call goes from the user to the peer and an incoming one the other way round, so
    // ids and names are exchanged together.
    const auto call = [](bool outgoing, std::int64_t mode, const char *chanId) {
        CallEntity record;
        record.mode = mode;
        record.fromUserId = outgoing ? QStringLiteral("me") : QStringLiteral("p1");
        record.fromUserName = outgoing ? QStringLiteral("小明 Ming") : QStringLiteral("林小雨");
        record.toUserId = outgoing ? QStringLiteral("p1") : QStringLiteral("me");
        record.toUserName = outgoing ? QStringLiteral("林小雨") : QStringLiteral("小明 Ming");
        record.chanId = QString::fromLatin1(chanId);
        return record;
    };
    // The room opened last, which is that of the current call, or null before the first one.
    const auto room = [&] { return rooms->rooms().isEmpty() ? nullptr : rooms->rooms().back(); };
    const std::tuple<const char *, const char *, int, const char *> conversations[] = {
        {"p2", "产品讨论组", 2, "明天上午十点开会"},
        {"p3", "王建国", 0, "好的，收到"},
        {"p4", "周末爬山群", 2, "周六早上八点集合"},
        {"p1", "林小雨", 0, "[语音通话]"}};
    // Entered straight into the session store, which the list page reads, so the call has
    // something to float over.
    for (const auto &[id, name, chatType, text] : conversations) {
        SessionVm::SessionUpdate update;
        update.nickname = QString::fromUtf8(name);
        update.messageContent = QString::fromUtf8(text);
        SessionVm::instance().updateSessions(QString::fromLatin1(id), chatType, update);
    }

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QWidget window;
        window.setPalette(themes.currentTheme().palette());
        window.setAutoFillBackground(true);
        window.setFixedSize(1000, 700);
        // Toasts that a call causes go to this window. The host is taken away again at the end of
        // the round, before the window is destroyed.
        IMToast::setOverlayHost(&window);
        auto *root = new Navigator(&window);
        root->setGeometry(window.rect());
        root->setRoot(true);
        // The conversation list the call floats over.
        auto *list = new Index();
        root->pushPage(list, Navigator::Transition::none);
        window.show();
        ASSERT_TRUE(
            test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        const auto save = [&](const char *name) {
            test_wait::drain(40);
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(shot.save(
                QDir(callScreenShotDir())
                    .filePath(QStringLiteral("%1-%2.png")
                                  .arg(QLatin1String(name), QLatin1String(darkMode ? "dark" : "light")))));
        };
        // The screen is told which navigator it lies on, since minimising it and ending the call
        // have to take it off there.
        const auto show = [&](VideoChatView *screen) {
            root->pushPage(screen, Navigator::Transition::none);
            screen->followNavigator(root);
        };
        // Ends the current call and waits until the view model is free and only the list is left.
        // The task is kept in a variable, so it stays alive while the wait lets it run.
        const auto end = [&] {
            auto ending = vm.disposeVideo();
            ASSERT_TRUE(test_wait::until([&] { return vm.idle() && root->depth() == 1; }));
        };

        // Each call gets a channel of its own, and the two themes use different ones as well, so
        // no round meets the channel of an earlier call.
        auto *screen = new VideoChatView(call(true, 1, darkMode ? "ch-v2" : "ch-v1"), true);
        show(screen);
        ASSERT_TRUE(test_wait::until([&] { return vm.ringing(); }));
        save("call-caller-voice");
        // The peer coming into the room is what turns a ringing call into a connected one.
        room()->join(QStringLiteral("p1"));
        ASSERT_TRUE(test_wait::until([&] { return vm.connected(); }));
        ui_clock::advance(std::chrono::seconds(83));
        // 83 seconds are one minute and 23 seconds. The clock is advanced only after the
        // connection, from which the time is counted.
        ASSERT_EQ(screen->clockLabel()->text(), QStringLiteral("01:23"));
        save("call-connected-voice");
        // The break is begun and ended by the test, so the shot in between is sure to show it.
        room()->startReconnecting();
        ASSERT_TRUE(test_wait::until([&] { return vm.reconnecting(); }));
        save("call-reconnecting");
        room()->finishReconnecting();
        ASSERT_TRUE(test_wait::until([&] { return !vm.reconnecting(); }));
        // Puts the window near the right edge: 1000 less 64 and 24 leaves it at 912. The place is
        // set before minimising, so it appears there at once.
        vm.setFloatOffset(QPointF(1000 - 64 - 24, 150));
        screen->minimizeScreen();
        // Minimising takes the screen off the navigator but keeps the call, so the list alone
        // remains while the floating window is there.
        ASSERT_TRUE(test_wait::until([&] { return root->depth() == 1 && vm.floatingWindow(); }));
        save("call-floating");
        end();

        // An incoming call is drawn as it arrives, before anybody has answered, so no room is
        // joined here.
        show(new VideoChatView(call(false, 2, darkMode ? "ch-i2" : "ch-i1"), false));
        save("call-callee-video");
        end();

        show(new VideoChatView(call(true, 2, darkMode ? "ch-o2" : "ch-o1"), true));
        // The own track exists only once the camera side of the call is set up, so it is waited
        // for before a frame is put on it.
        ASSERT_TRUE(test_wait::until([&] { return vm.ringing() && vm.localVideoTrack(); }));
        // The orange backdrop for the own picture and, below, the blue one for the peer's are the
        // colours that the checking half counts.
        vm.localVideoTrack()->setFrame(videoPicture(QColor::fromRgb(0xC8783C), QColor::fromRgb(0xF0D2B4)));
        room()->join(QStringLiteral("p1"));
        // The peer first joins and then publishes a video. The remote track comes with the second
        // step and gets its frame after that.
        room()->publishVideo(QStringLiteral("p1"));
        ASSERT_TRUE(test_wait::until([&] { return vm.connected() && vm.remoteVideoTrack(); }));
        vm.remoteVideoTrack()->setFrame(videoPicture(QColor::fromRgb(0x2E5C8A), QColor::fromRgb(0xE6C8AA)));
        ui_clock::advance(std::chrono::seconds(47));
        save("call-connected-video");
        end();
        // Toasts must no longer go to this window, which is about to be destroyed.
        IMToast::setOverlayHost(nullptr);
    }
}

} // namespace
} // namespace screens_shot_e2e_test

// A post's comment thread, its composer and a comment's menu, drawn on a real X server in light and dark: the
// author's pinned comment with its badge, my comment with a picture from the bucket, the three states of a
// more-replies row and the end of the list; the composer with the emoji panel and a picked picture.
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/views/contact/entity/select_user_return_entity.h"

namespace screens_shot_e2e_test {
namespace {

// The drawing test goes through these names, opens the same post for each and then does what the
// name asks for.
const char *const kCommentShotNames[] = {"comment-thread", "comment-thread-end", "comment-composer",
                                         "comment-menu"};

// Holds what the comment and the post pictures have in common: a sign-in with a phone number and a
// builder for comments. The post suite further down derives from it.
class CommentShotsOnX : public HttpTestBase {
protected:
    static QString childShotDir() { return qEnvironmentVariable("TELVI_COMMENT_SHOT_DIR"); }

    // A signed-in user as the app counts one: with a phone number.
    void signInWithPhone(const QString &uid, const QString &nickname)
    {
        // The fixture's sign-in comes first, and the phone number is then added to the user it has
        // set.
        signIn(uid, nickname);
        UserInfoVm::instance().patchCurrentUser(
            [](AuthedInfo &a) { a.phone = QStringLiteral("13800000000"); });
    }

    static Json comment(std::int64_t id, const char *user, const char *name, int minute, std::int64_t parent,
                        const QString &content, const Json &extra = Json::object())
    {
        // The minutes are counted from 09:00. Minute 5 gives 09:05, with the zero filled in, and
        // 54, the highest used here, gives 09:54 on the same day. A minute from 60 on would move
        // on to the next day at the same hour.
        Json c{{"id", id},
               {"content", content},
               {"userId", user},
               {"nickName", name},
               {"parentId", parent},
               {"createTime", QStringLiteral("2026-12-1%1 09:%2:00")
                                  .arg(minute / 60)
                                  .arg(minute % 60, 2, 10, QLatin1Char('0'))}};
        // Laid over the fields above, so a key in both is taken from the extra ones.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            c[it.key()] = it.value();
        return c;
    }
};

// Four pictures per theme from one copy, which gets 180 seconds because it opens the post anew for
// each of them.
TEST_F(CommentShotsOnX, ThreadComposerAndMenuInLightAndDark)
{
    if (!childShotDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const QStringList files = shotFiles(kCommentShotNames, true);
    const ShotsFromACopy shots = drawShotsInACopyOnX(
        "TELVI_COMMENT_SHOT_DIR", QStringLiteral("CommentShotsOnX.DrawnOnTheXServer"), files, 180000);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    expectDarkerThanLight(shots, kCommentShotNames);
}

// Stores a post with a thread made for its three kinds of reply rows, then opens it once per
// picture. Each round holds a request at the service and must let it go at its end, or the next
// page would not get its comments.
TEST_F(CommentShotsOnX, DrawnOnTheXServer)
{
    if (childShotDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    // Reads as Bo, while the post belongs to Ann. The menu picture changes the user for a moment.
    signInWithPhone(QStringLiteral("1002"), QStringLiteral("Bo"));
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    notes.setPosts(QStringLiteral("1001"),
                   {Json{{"type", 1}, {"content", "周末的山"}, {"createTime", "2026-12-10 08:00:00"}}});
    // The service gives the id when the post is stored, so it is read back from there.
    const std::int64_t post = json_util::integer(notes.posts(QStringLiteral("1001")).last(), "id");

    QImage hills(360, 240, QImage::Format_RGB32);
    hills.fill(QColor(0x8E, 0xC9, 0xF2));
    {
        // The block ends the painter before the image is saved into the buffer below.
        QPainter p(&hills);
        p.fillRect(QRect(0, 150, 360, 90), QColor(0x4C, 0x8C, 0x4A));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    hills.save(&buffer, "PNG");
    OssBucket::of(dev()).putObject(QStringLiteral("shots/hills.png"),
                                   OssBucket::Object{"image/png", png, "public-read", "Standard"});
    const QString picture = dev().baseUrl() + QStringLiteral("/shots/hills.png");

    // A mention in the form in which it is stored in a text. The name and the id are those of the
    // post's author.
    const QString mention = QStringLiteral("@{\"name\":\"Ann\",\"userId\":\"1001\"} ");
    // Four comments at the top level, with parent 0. The one with the number 13 is pinned, so it
    // comes first; 12 has a picture and is found behind it in the list, followed by 11 and 10.
    QList<Json> stored = {
        comment(10, "1003", "Cy", 0, 0, QStringLiteral("这条路线适合新手吗？")),
        comment(11, "1003", "Cy", 1, 0, QStringLiteral("上次去的时候下雨了，这次一定要再去一次")),
        comment(12, "1002", "Bo", 2, 0, mention + QStringLiteral("山顶的风景太美了 😀"),
                Json{{"images", picture.toStdString()}, {"province", "广东"}}),
        comment(13, "1001", "Ann", 3, 0, QStringLiteral("欢迎大家留言，周六早上八点集合"),
                Json{{"isTop", true}, {"likes", 5}, {"isLike", 1}, {"province", "浙江"}}),
    };
    // Four replies to the pinned comment, by Cy and Bo in turn. They are written with the marker
    // that names Ann as the one answered.
    for (int i = 0; i < 4; ++i)
        stored << comment(100 + i, i % 2 ? "1002" : "1003", i % 2 ? "Bo" : "Cy", 10 + i, 13,
                          NoteDetailsImageVm::withReplyMarker(QStringLiteral("回复"), QStringLiteral("1001"),
                                                              QStringLiteral("Ann"),
                                                              QStringLiteral("收到 %1").arg(i)));
    // Fourteen replies to comment 11, which are more than one page, so a rest remains after the
    // first click on its row.
    for (int i = 0; i < 14; ++i)
        stored << comment(200 + i, "1001", "Ann", 30 + i, 11, QStringLiteral("回复第 %1 条").arg(i + 1));
    // Five replies to comment 10, whose row is the one caught while loading.
    for (int i = 0; i < 5; ++i)
        stored << comment(300 + i, "1002", "Bo", 50 + i, 10, QStringLiteral("可以的 %1").arg(i + 1));
    notes.setComments(post, stored);

    QTemporaryDir local;
    const QString localPicture = local.filePath(QStringLiteral("pick.png"));
    // The same picture as a local file, for the composer, which shows a picked picture before it
    // is uploaded.
    ASSERT_TRUE(hills.save(localPicture));

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // The path that loads comments and replies. It is held during each round so that a reply page
    // stays under way.
    const QString commentsPath = QStringLiteral("io-note/api/post/getCommentPageList");
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        for (const char *name : kCommentShotNames) {
            SCOPED_TRACE(name);
            QWidget window;
            window.setPalette(themes.currentTheme().palette());
            window.setAutoFillBackground(true);
            window.setFixedSize(460, 880);
            auto *nav = new Navigator(&window);
            nav->setRoot(true);
            nav->setGeometry(window.rect());
            nav->pushPage(new QWidget(), Navigator::Transition::none);
            auto *page = new NoteDetailsImage(post, std::nullopt);
            nav->pushPage(page, Navigator::Transition::none);
            window.show();
            ASSERT_TRUE(test_wait::until(
                [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
            NoteDetailsImageVm *vm = page->vm();
            // The counter stands at 2 when the first page has arrived, and with the four comments
            // stored there is nothing more to load. The rows can be looked up from here on.
            ASSERT_TRUE(test_wait::until([&] { return vm->commentPage() == 2 && !vm->hasMoreComments(); }));
            NoteCommentSection *section = page->section();
            CommentThreadModel *model = section->threadModel();
            // Finds the row that offers more replies to a comment. The row is looked up each time
            // it is needed, since loading replies moves the rows below.
            auto moreRowOf = [&](std::int64_t id) {
                for (int r = 0; r < model->rowCount(); ++r)
                    if (model->kindAt(r) == CommentThreadModel::RowKind::moreReplies &&
                        vm->comments()[std::size_t(model->entryAt(r))].comment.id == id)
                        return r;
                return -1;
            };
            // Comment 11 shows "展开更多" after one page of ten; comment 10 is caught loading.
            section->onRegionClicked(moreRowOf(11), QStringLiteral("more"));
            // Comment 11 has 14 replies, so with 13 of them loaded one is left and the row still
            // offers more. Index 2 is its place behind the pinned comment and number 12.
            ASSERT_TRUE(test_wait::until([&] { return vm->comments()[2].replies.size() == 13; }));
            // Held only now, after the replies to comment 11 have arrived over the same path. The
            // next click then starts a request that stays open, which is the loading state wanted
            // in the picture.
            dev().holdPath(commentsPath);
            section->onRegionClicked(moreRowOf(10), QStringLiteral("more"));
            ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
            const QString tile = CommentRowDelegate::pictureUrlOf(vm->comments()[1].comment);
            // The picture of comment 12 is waited for under the address that the row itself uses
            // for it.
            EXPECT_TRUE(test_wait::until(
                [&] { return !section->rowDelegate()->pictures()->picture(tile).isNull(); }, 15000));
            const QString which = QString::fromLatin1(name);
            if (which == QLatin1String("comment-thread-end")) {
                section->scrollToBottom();
            } else if (which == QLatin1String("comment-composer")) {
                // Opens the composer for the post, enters a text and a mention, shows the emoji
                // panel and adds the local picture, so all its parts are in one shot.
                section->openComposerForPost();
                ASSERT_TRUE(page->composer());
                page->composer()->field()->insertText(QStringLiteral("我也想去 "));
                page->composer()->insertMentions(
                    {SelectUserReturnEntity{QStringLiteral("Ann"), QStringLiteral("1001")}});
                vm->setShowEmoji(true);
                page->composer()->setPickedPicture(localPicture);
            } else if (which == QLatin1String("comment-menu")) {
                // The author gets a different menu from that of a reader, so the user is changed
                // to Ann before it is opened for the first row.
                signInWithPhone(QStringLiteral("1001"), QStringLiteral("Ann"));
                ASSERT_TRUE(section->openMenu(0));
            }
            test_wait::drain(40);
            // Asks for another paint of the thread, so that a picture which has arrived in the
            // meantime is drawn before the grab.
            section->viewport()->update();
            test_wait::drain(10);
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(shot.save(
                QDir(childShotDir())
                    .filePath(QStringLiteral("%1-%2.png")
                                  .arg(which, darkMode ? QStringLiteral("dark") : QStringLiteral("light")))));
            // Puts the reader back, whichever picture this was, so the next page opens as Bo's.
            signInWithPhone(QStringLiteral("1002"), QStringLiteral("Bo"));
            // The path is freed first and the waiting request let go after it. The next round can
            // then load its comments without being held.
            dev().unholdPath(commentsPath);
            dev().releaseHeld(commentsPath);
            test_wait::drain(10);
        }
    }
}

// The sheet that asks between a video and a voice call, opened with "语音通话" on a friend's profile in the
// detail pane, in the light theme and then the dark one; "取消" takes it away again.
TEST_F(ScreensShotE2e, TheCallSheetOverAFriendsProfileInLightAndDark)
{
    // Gives the friend whose profile is opened, and the conversation from which the way leads
    // there.
    seed();
    // Leads from the chat over its settings to the friend's profile and opens and closes the sheet
    // there. It ends with the sheet gone, so the program can be quit from an ordinary page.
    const auto shootTheSheet = [&](SigninSession &session, const QString &theme) {
        ASSERT_TRUE(homeShown(session.waitForState(homeShown))) << session.lastError().toStdString();
        ASSERT_TRUE(ok(session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                   {QStringLiteral("width"), 1100},
                                                   {QStringLiteral("height"), 720}})));
        const QStringList rows = waitForRow(session, kPeerName);
        ASSERT_TRUE(anyContains(rows, kPeerName)) << rows.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(ok(whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), kPeerName}});
        })));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("chat-settings")); })));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("peopleInfoAvatar")); })));
        // The profile is ready when its button for messages is shown, and the button for a call
        // stands beside it.
        const QJsonObject profile = session.waitForState([](const QJsonObject &state) {
            return classShown(state, QStringLiteral("FriendInfo")) &&
                   SigninSession::texts(state).contains(QStringLiteral("发消息"));
        });
        ASSERT_TRUE(classShown(profile, QStringLiteral("FriendInfo"))) << compact(profile);
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("friendInfoVoice")); })));
        // The sheet has no class to wait for here, so it is known by the entry for a video call,
        // and its button to cancel is checked in the same state.
        const QJsonObject sheet = session.waitForState([](const QJsonObject &state) {
            return SigninSession::texts(state).contains(QStringLiteral("视频通话"));
        });
        ASSERT_TRUE(SigninSession::texts(sheet).contains(QStringLiteral("取消"))) << compact(sheet);
        shootAndCheck(session, QStringLiteral("call-sheet-%1.png").arg(theme));
        // Cancelled and not answered, so that no call is begun.
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("callCancel")); })));
        const QJsonObject closed = session.waitForState([](const QJsonObject &state) {
            return !SigninSession::texts(state).contains(QStringLiteral("视频通话"));
        });
        EXPECT_FALSE(SigninSession::texts(closed).contains(QStringLiteral("视频通话"))) << compact(closed);
    };
    {
        auto session = startProgram();
        signIn(*session);
        shootTheSheet(*session, QStringLiteral("light"));
        ASSERT_TRUE(session->quit()) << session->lastError().toStdString();
    }
    const QString preferences = preferencesFile();
    ASSERT_FALSE(preferences.isEmpty()) << filesBelow(home).join(QLatin1Char(' ')).toStdString();
    {
        QSettings settings(preferences, QSettings::IniFormat);
        settings.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    auto session = startProgram();
    shootTheSheet(*session, QStringLiteral("dark"));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
    // The sheet with the page behind it has to be darker as a whole, by the same margin as the
    // other pairs.
    const double light =
        meanLightness(QImage(QDir(shotDir).filePath(QStringLiteral("call-sheet-light.png"))));
    const double dark = meanLightness(QImage(QDir(shotDir).filePath(QStringLiteral("call-sheet-dark.png"))));
    EXPECT_LT(dark + 60, light);
}

} // namespace
} // namespace screens_shot_e2e_test

// The post page drawn on a real X server in light and dark: the pager over two bucket pictures, title,
// body, the group and goods cards, time and place, a comment and the fixed bar; the author's post menu; the
// linked group's card.
#include <QScrollBar>

#include "app/components/picture_pager.h"
#include "app/dynamics/widgets/group_chat_square_sort_dialog.h"
#include "app/dynamics/widgets/post_header.h"
#include "devservice/group_endpoints.h"

namespace screens_shot_e2e_test {
namespace {

// Each name stands for the post page with something different on top: nothing, the menu or the
// group's card.
const char *const kPostShotNames[] = {"post-page", "post-menu", "post-group-card"};

// Derives from the comment suite for its sign-in and its comment builder. The variable is a
// different one, so a copy that draws the comments does not draw the posts too.
class PostShotsOnX : public CommentShotsOnX {
protected:
    static QString postShotDir() { return qEnvironmentVariable("TELVI_POST_SHOT_DIR"); }
};

TEST_F(PostShotsOnX, PageMenuAndGroupCardInLightAndDark)
{
    if (!postShotDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const QStringList files = shotFiles(kPostShotNames, true);
    const ShotsFromACopy shots = drawShotsInACopyOnX(
        "TELVI_POST_SHOT_DIR", QStringLiteral("PostShotsOnX.DrawnOnTheXServer"), files, 180000);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    expectDarkerThanLight(shots, kPostShotNames);
}

// Stores a post with everything the page can show and opens it as its author, once for each
// picture. Pictures come from the bucket and may arrive late, so the loading is waited for twice,
// before and after the sheets are opened.
TEST_F(PostShotsOnX, DrawnOnTheXServer)
{
    if (postShotDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    // The pager turns without an animation, and the pictures do not fade in, so each shot is taken
    // of a page at rest.
    PicturePager::turnDurationMs = 0;
    CachedNetworkImage::fadeDurationMs = 0;
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
    signInWithPhone(QStringLiteral("1001"), QStringLiteral("Ann"));
    QStringList pictures;
    // Two pictures with different skies, put into the bucket under a key of their own. Their
    // addresses go into the post below.
    for (int i = 0; i < 2; ++i) {
        QImage hills(800, 600, QImage::Format_RGB32);
        hills.fill(i ? QColor(0xF2, 0xC9, 0x8E) : QColor(0x8E, 0xC9, 0xF2));
        {
            // The painter ends with this block, before the image is saved.
            QPainter p(&hills);
            p.fillRect(QRect(0, 380, 800, 220), QColor(0x4C, 0x8C, 0x4A));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        hills.save(&buffer, "PNG");
        const QString key = QStringLiteral("shots/post-%1.png").arg(i);
        OssBucket::of(dev()).putObject(key, OssBucket::Object{"image/png", png, "public-read", "Standard"});
        pictures << dev().baseUrl() + QLatin1Char('/') + key;
    }
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    // The description is longer than a line of the card can hold, so the picture shows how it is
    // broken or cut.
    groups.addGroup(QStringLiteral("g-shot"), Json{{"g_name", "周末登山俱乐部杭州分部"},
                                                   {"g_owner_user_uid", "1001"},
                                                   {"g_owner_name", "Ann"},
                                                   {"desc", "每周六早上八点在北山路集合，一起爬宝石山、"
                                                            "北高峰。新手友好，装备可以借用。"
                                                            "活动结束后一起吃早饭，欢迎带朋友来。"}});
    groups.addMember(QStringLiteral("g-shot"), QStringLiteral("1001"), QStringLiteral("Ann"));
    groups.addMember(QStringLiteral("g-shot"), QStringLiteral("1003"), QStringLiteral("Cy"));
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    notes.setPosts(QStringLiteral("1001"),
                   {Json{{"type", 1},
                         {"title", "周末的宝石山"},
                         {"content", "早上六点出发，山顶看日出 #登山# 太值了"},
                         {"userNickName", "Ann"},
                         {"fileUrls", Json::array({pictures[0].toStdString(), pictures[1].toStdString()})},
                         {"groupId", "g-shot"},
                         {"groupName", "周末登山俱乐部杭州分部"},
                         {"productId", "p-1"},
                         {"productName", "登山杖"},
                         {"likeTotal", 12},
                         {"collectTotal", 3},
                         {"locationStr", "杭州·宝石山"},
                         {"createTime", "2026-12-10 08:00:00"}}});
    const std::int64_t post = json_util::integer(notes.posts(QStringLiteral("1001")).last(), "id");
    // One short comment each from two readers, so the thread under the post is not empty.
    notes.setComments(post, {comment(10, "1003", "Cy", 0, 0, QStringLiteral("这条路线适合新手吗？")),
                             comment(11, "1002", "Bo", 1, 0, QStringLiteral("照片拍得真好 😀"))});

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        for (const char *name : kPostShotNames) {
            SCOPED_TRACE(name);
            QWidget window;
            window.setPalette(themes.currentTheme().palette());
            window.setAutoFillBackground(true);
            window.setFixedSize(460, 880);
            auto *nav = new Navigator(&window);
            nav->setRoot(true);
            nav->setGeometry(window.rect());
            nav->pushPage(new QWidget(), Navigator::Transition::none);
            auto *page = new NoteDetailsImage(post, std::nullopt);
            nav->pushPage(page, Navigator::Transition::none);
            window.show();
            ASSERT_TRUE(test_wait::until(
                [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
            // The header is made when the post has arrived, and the counter at 2 tells that the
            // first page of comments has come as well.
            ASSERT_TRUE(test_wait::until([&] { return page->header() && page->vm()->commentPage() == 2; }));
            PicturePager *pager = page->header()->pager();
            ASSERT_TRUE(pager);
            // Waits for the first picture of the pager; the second one is not on the screen and is
            // not asked for.
            EXPECT_TRUE(test_wait::until(
                [&] { return pager->imageAt(0)->state() == CachedNetworkImage::State::loaded; }, 15000));
            const QString which = QString::fromLatin1(name);
            if (which == QLatin1String("post-menu")) {
                ASSERT_TRUE(page->openPostMenu());
            } else if (which == QLatin1String("post-group-card")) {
                auto *card = qobject_cast<GroupChatSquareSortDialog *>(page->openGroupCard());
                ASSERT_TRUE(card);
                // The card opens at once and gets the group's data from the service afterwards.
                ASSERT_TRUE(test_wait::until([&] { return card->group().has_value(); }));
            }
            test_wait::drain(40);
            // The header may have been built again with the full record: the shot waits for the picture of
            // the pager shown now.
            EXPECT_TRUE(test_wait::until(
                [&] {
                    // The pager is fetched again in each round. The one found earlier may have
                    // been replaced together with its header and must not be used any more.
                    PicturePager *shown = page->header()->pager();
                    return shown && shown->imageAt(0)->state() == CachedNetworkImage::State::loaded;
                },
                15000));
            if (which == QLatin1String("post-page")) {
                // Scrolled to the end, so that the cards, the time and the thread show under the picture.
                page->section()->scrollToBottom();
            }
            // A short turn for the paints that the scrolling has caused.
            test_wait::drain(10);
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(shot.save(
                QDir(postShotDir())
                    .filePath(QStringLiteral("%1-%2.png")
                                  .arg(which, darkMode ? QStringLiteral("dark") : QStringLiteral("light")))));
        }
    }
}

} // namespace
} // namespace screens_shot_e2e_test

// The meeting room's sheets drawn on a real X server in light and dark: the audience list in management
// mode, a manager's person sheet of a seated user, the chat-ban picker, the report page, and the owner's
// settings hub with its room information, public screen, type, lock and background sheets.
#include "app/components/bottom_picker_sheet.h"
#include "app/components/choice_sheet.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/report_yl_view.h"
#include "app/views/voice_live/view/room_set_dialogs.h"

namespace screens_shot_e2e_test {
namespace {

// The drawing half saves under these names, five of them from the table of the settings' sheets.
const char *const kMeetingSheetShotNames[] = {"meeting-audience",        "meeting-person",
                                              "meeting-ban-picker",      "meeting-report",
                                              "meeting-settings-hub",    "meeting-settings-detail",
                                              "meeting-settings-screen", "meeting-settings-type",
                                              "meeting-settings-lock",   "meeting-settings-background"};

// The copy for the sheets has a variable of its own, apart from the one for the meeting's other
// pictures.
QString meetingSheetShotDir()
{
    return qEnvironmentVariable("TELVI_MEETING_SHEET_SHOT_DIR");
}

class MeetingSheetShotsOnX : public meeting_room_test::MeetingRoomTest {};

// Twenty pictures. The sheets keep the room's own colours, so for them the size is checked and
// only the report page is compared between the themes.
TEST_F(MeetingSheetShotsOnX, AudiencePersonModerationReportAndSettingsInLightAndDark)
{
    if (!meetingSheetShotDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const ShotsFromACopy shots = drawShotsInACopyOnX("TELVI_MEETING_SHEET_SHOT_DIR",
                                                     QStringLiteral("MeetingSheetShotsOnX.DrawnOnTheXServer"),
                                                     shotFiles(kMeetingSheetShotNames, true), 180000);
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    for (const char *name : kMeetingSheetShotNames) {
        for (const char *theme : {"light", "dark"}) {
            const QImage image =
                shots.at(QStringLiteral("%1-%2.png").arg(QLatin1String(name), QLatin1String(theme)));
            EXPECT_EQ(image.size(), QSize(400, 760)) << name << " " << theme;
        }
    }
    // The report page is an ordinary page: it follows the theme.
    const char *const themed[] = {"meeting-report"};
    expectDarkerThanLight(shots, themed);
}

// Enters a meeting as its owner and opens its sheets one after another. After each picture the
// navigator is taken back to the room, because the steps look at its topmost widget to find the
// sheet they have opened.
TEST_F(MeetingSheetShotsOnX, DrawnOnTheXServer)
{
    if (meetingSheetShotDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    Navigator::setTransitionDurationMs(0);
    annOpens();
    const User dan = account_users::add(dev(), "d1", "13800000004", "Dan");
    const User eve = account_users::add(dev(), "e1", "13800000005", "Eve");
    // The person sheet shows sex, age and motto, so Bob gets them before he is looked at.
    dev().setUserRecord(bob.uid, Json{{"user_sex", "1"}, {"age", "23"}, {"whatsUp", "认真开会，好好工作"}});
    joins(bob, QStringLiteral("1"));
    joins(cat, QStringLiteral("2"));
    // Joined without a seat, and Eve too, so that the audience list has people in it.
    joins(dan);
    joins(eve);
    as(ann);
    // A set of settings made as the owner before the room is opened, so the sheets show chosen
    // values and not empty ones.
    voice_live::RoomSettingsChange setup;
    setup.roomName = QStringLiteral("产品周会");
    setup.roomNotice = QStringLiteral("欢迎参加产品周会");
    setup.roomType = QStringLiteral("2");
    setup.screenSpeech = 1;
    setup.joinRoomNotice = 2;
    ASSERT_TRUE(run(api().setLiveRoom(roomNo, setup)).isSuccess());

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        const QString theme = darkMode ? QStringLiteral("dark") : QStringLiteral("light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        OverlayHost window;
        window.setPalette(themes.currentTheme().palette());
        window.setFixedSize(400, 760);
        auto *navigator = new Navigator;
        window.setContent(navigator);
        navigator->setRoot(true);
        navigator->pushPage(new QWidget, Navigator::Transition::none);
        window.show();
        ASSERT_TRUE(
            test_wait::until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        as(ann);
        auto *screen = new voice_live::LiveAudioRoom(true, roomNo, kCode);
        navigator->pushPage(screen, Navigator::Transition::none);
        // The same wait as for the other meeting pictures: the room is connected, and the
        // controller holds this very room.
        ASSERT_TRUE(test_wait::until([&] {
            return room() && room()->state() == MediaRoom::State::connected && LiveController::instance() &&
                   LiveController::instance()->room() == room();
        }));
        oneSecond();
        // Brings all four into the media room, those with seats and those without.
        for (const User &u : {bob, cat, dan, eve})
            room()->join(u.uid, u.nickname + QStringLiteral("_1"));
        answered(meeting_room_test::kInfoPath);
        LiveController &c = *LiveController::instance();
        const auto shoot = [&](const char *name) {
            test_wait::drain();
            answered(meeting_room_test::kInfoPath);
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(
                shot.save(QDir(meetingSheetShotDir())
                              .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), theme))));
        };
        // Closes pages until the given one is on top, or until nothing can be closed any more, so
        // a wrong target does not loop without end.
        const auto back = [&](QWidget *to) {
            while (navigator->topWidget() != to && navigator->canPop())
                navigator->pop();
            test_wait::drain();
        };

        screen->openAudienceList();
        // The list is fetched when the sheet opens. The wait sees that the request was made, and
        // the picture follows after the pending events.
        test_wait::until(
            [&] { return requests(QStringLiteral("io-live/api/voice/chat/room/audience/list")) > 0; });
        shoot("meeting-audience");
        back(screen);

        // The first seat, counted from 0, where Bob sits.
        screen->tapSeat(0);
        // The sheet is there before its person is loaded, so the profile is waited for as well.
        test_wait::until([&] {
            auto *sheet = qobject_cast<voice_live::DialogRoomPeopleAdminView *>(navigator->topWidget());
            return sheet && sheet->profile();
        });
        shoot("meeting-person");
        back(screen);

        Json line{{"name", "Bob"},
                  {"content", "我这边准备好了"},
                  {"userId", bob.uid.toStdString()},
                  {"msgType", 0}};
        // As with the gifts, the line is a JSON text inside a JSON envelope, sent as data from
        // Bob. It ends up as the last entry of the chat.
        Json envelope{
            {"msgType", 0}, {"content", line.dump()}, {"userId", bob.uid.toStdString()}, {"nickName", "Bob"}};
        room()->sendData(bob.uid, QByteArray::fromStdString(envelope.dump()), QString(), false);
        test_wait::drain();
        // Opens the choices for the line that has just come in, which is the last of the list.
        ASSERT_TRUE(voice_live::line_moderation::open(screen, &c, c.chatList().back()));
        test_wait::drain();
        qobject_cast<ChoiceSheet *>(navigator->topWidget())
            ->findChild<QPushButton *>(QStringLiteral("moderationMute"))
            ->click();
        // The picker follows the closed sheet after a delay, and the clock is moved on by exactly
        // that much.
        advance(voice_live::line_moderation::followDelay);
        ASSERT_TRUE(qobject_cast<BottomPickerSheet *>(navigator->topWidget()));
        shoot("meeting-ban-picker");
        back(screen);

        auto *report = new voice_live::ReportYlView(voice_live::ReportYlView::kMeetingPerson, bob.uid);
        // The page gets the theme's palette itself, as it is the one picture here that has to
        // follow the theme.
        report->setPalette(themes.currentTheme().palette());
        navigator->pushPage(report, Navigator::Transition::none);
        report->tapReason(2);
        report->description()->setPlainText(QStringLiteral("会议中多次发布无关广告"));
        shoot("meeting-report");
        back(screen);

        screen->settingsButton()->click();
        test_wait::drain();
        auto *hub = qobject_cast<voice_live::DialogRoomSetView *>(navigator->topWidget());
        ASSERT_NE(hub, nullptr);
        shoot("meeting-settings-hub");
        // The entry's number in the settings and the name of its picture. The order is that of the
        // shots and not of the numbers.
        const char *const sheets[][2] = {{"0", "meeting-settings-detail"},
                                         {"4", "meeting-settings-screen"},
                                         {"1", "meeting-settings-type"},
                                         {"3", "meeting-settings-lock"},
                                         {"5", "meeting-settings-background"}};
        for (const auto &entry : sheets) {
            ASSERT_TRUE(hub->openEntry(QByteArray(entry[0]).toInt()));
            answered(QStringLiteral("io-live/api/voice/chat/room/background"));
            shoot(entry[1]);
            // Back to the hub and not to the room, since the next entry is opened from there.
            back(hub);
        }
        back(screen);
        // Leaves the meeting before the window is destroyed, and the other theme enters it anew.
        run(c.disconnect());
        test_wait::drain();
    }
}

} // namespace
} // namespace screens_shot_e2e_test

// Gifts in a meeting room and the live-room cards on a real X server, light and dark: two gift flights
// half-way from the owner's seat to two seats, a full-screen effect being played, and the live list's cards
// (a cover that came and one that failed). A copy of this program draws them against its own stand-in
// service, media rooms and file server.
#include <QBuffer>
#include <QListView>

#include "app/components/svga/svga_player_widget.h"
#include "app/views/live/live_home_item.h"
#include "app/views/voice_live/view/gift_flight_layer.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/svga_writer.h"

namespace screens_shot_e2e_test {
namespace {

// Two pictures from the meeting and one of the live list. The names are used by the drawing half
// to save and by the checking half to count colours.
const char *const kGiftShotNames[] = {"gift-flights", "gift-effect", "live-cards"};
// The gift's picture and the covers: flat colours a shot can count.
const QColor kGiftShotPicture(0xFF, 0x00, 0xCC);
// Far from the gift's colour and from those of the pages, so its pixels can be counted without
// mistaking others for it.
const QColor kGiftShotCover(0x20, 0xB0, 0x40);

QString giftShotChildDir()
{
    return qEnvironmentVariable("TELVI_GIFT_SHOT_DIR");
}

// A complete HTTP answer as raw bytes, for a server that sends what it is given. The length must
// be that of the body, and the connection is closed after it.
QByteArray giftShotReply(const QByteArray &body, const char *type)
{
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: " + QByteArray(type) +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A picture of one colour, already wrapped in its answer, so it can be handed to the server as it
// is.
QByteArray giftShotPng(QColor colour)
{
    QImage image(120, 90, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return giftShotReply(body, "image/png");
}

// Pixels within a small distance of `colour`.
int giftShotPixelsNear(const QImage &image, QColor colour)
{
    // A limit of 40 on the sum of the three differences. It takes in the pixels that scaling
    // changes slightly at the edges.
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                40)
                ++n;
        }
    }
    return n;
}

// The meeting fixture serves the live cards too, which need only its signed-in people and the
// service.
class GiftShotsOnX : public meeting_room_test::MeetingRoomTest {};

// The colours were chosen for this: how many pixels have them tells whether the flights, the
// effect and the cover were really drawn, and how large.
TEST_F(GiftShotsOnX, FlightsAnEffectAndLiveCardsInLightAndDark)
{
    if (!giftShotChildDir().isEmpty())
        GTEST_SKIP() << "the copy on the X server only draws";
    const ShotsFromACopy shots =
        drawShotsInACopyOnX("TELVI_GIFT_SHOT_DIR", QStringLiteral("GiftShotsOnX.DrawnOnTheXServer"),
                            shotFiles(kGiftShotNames, true));
    if (!shots.skipReason.isEmpty())
        GTEST_SKIP() << shots.skipReason.toStdString();
    ASSERT_TRUE(shots.failure.isEmpty()) << shots.failure.toStdString();
    for (const char *theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        const auto at = [&](const char *name) {
            return shots.at(QStringLiteral("%1-%2.png").arg(QLatin1String(name), QLatin1String(theme)));
        };
        for (const char *name : kGiftShotNames)
            EXPECT_EQ(at(name).size(), QSize(400, 760)) << name;
        // Two flights of the 50-pixel picture, at 1.2 times its size and opaque three quarters along.
        EXPECT_GT(giftShotPixelsNear(at("gift-flights"), kGiftShotPicture), 2 * 50 * 50);
        // The effect's opaque red pieces over the room.
        EXPECT_GT(giftShotPixelsNear(at("gift-effect"), Qt::red), 1000);
        // One cover across the card, 250 high; the other card shows its failure instead.
        EXPECT_GT(giftShotPixelsNear(at("live-cards"), kGiftShotCover), 300 * 200);
        // Two covers, each at least 300 wide and 250 high, would reach this number, so the second
        // card cannot show the picture as well.
        EXPECT_LT(giftShotPixelsNear(at("live-cards"), kGiftShotCover), 2 * 300 * 250);
    }
    const char *const themed[] = {"live-cards"};
    expectDarkerThanLight(shots, themed);
}

// Serves the files itself, plays two gifts in a room per theme and draws the live cards in a
// second window. The first gift has no effect and the second no flight, so each of the two
// pictures shows one thing alone.
TEST_F(GiftShotsOnX, DrawnOnTheXServer)
{
    if (giftShotChildDir().isEmpty())
        GTEST_SKIP() << "drawn by a copy of this program on an X server";
    using namespace std::chrono_literals;
    Navigator::setTransitionDurationMs(0);
    ScriptedTcpServer files;
    files.start();
    // The answer given here has no path and is the effect's movie. The pictures below are scripted
    // for their paths, so the request for the effect is the one that takes it.
    files.script(ScriptedTcpServer::Action::sendRaw,
                 giftShotReply(svga_writer::write(svga_writer::sampleMovie(40)), "application/octet-stream"));
    files.scriptFor("/gift.png", ScriptedTcpServer::Action::sendRaw, giftShotPng(kGiftShotPicture));
    files.scriptFor("/cover.png", ScriptedTcpServer::Action::sendRaw, giftShotPng(kGiftShotCover));
    // An answer of 404 with an empty body, for the card that is to show a failed cover.
    files.scriptFor("/broken.png", ScriptedTcpServer::Action::sendRaw,
                    "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    annOpens();
    // Bob and Cat get seats that lie apart, so the two flights go in different directions.
    joins(bob, QStringLiteral("1"));
    joins(cat, QStringLiteral("6"));

    // Sends a gift from the owner into the room and lets it be handled. The address of the effect
    // may be empty, and the receivers are given as ids joined by commas.
    const auto gift = [&](const QString &gif, const QString &to, const QString &toNames) {
        const Json record{{"giftName", "火箭"},
                          {"giftUrl", (files.baseUrl() + "/gift.png").toStdString()},
                          {"giftGif", gif.toStdString()},
                          {"giftNum", "1"},
                          {"fromUserId", ann.uid.toStdString()},
                          {"toUserId", to.toStdString()},
                          {"fromUserName", "Ann"},
                          {"toUserName", toNames.toStdString()}};
        const Json envelope{
            {"msgType", 4}, {"content", record.dump()}, {"userId", nullptr}, {"nickName", nullptr}};
        // Sent without a sender, as data that does not come from one of the participants.
        room()->sendData(std::nullopt, QByteArray::fromStdString(envelope.dump()), QString(), false);
        test_wait::drain();
    };

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        const QString theme = darkMode ? QStringLiteral("dark") : QStringLiteral("light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const auto shoot = [&](QWidget &window, const char *name) {
            test_wait::drain();
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            ASSERT_TRUE(
                shot.save(QDir(giftShotChildDir())
                              .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), theme))));
        };
        {
            // The room's window lives in this block only and is gone before the one for the cards
            // is made.
            OverlayHost window;
            window.setPalette(themes.currentTheme().palette());
            window.setFixedSize(400, 760);
            auto *navigator = new Navigator;
            window.setContent(navigator);
            navigator->setRoot(true);
            navigator->pushPage(new QWidget, Navigator::Transition::none);
            window.show();
            ASSERT_TRUE(test_wait::until(
                [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
            as(ann);
            auto *screen = new voice_live::LiveAudioRoom(true, roomNo, kCode);
            navigator->pushPage(screen, Navigator::Transition::none);
            // Beside the connection it waits for at least six seats, because a flight ends at the
            // seat of its receiver and Cat sits on the sixth.
            ASSERT_TRUE(test_wait::until([&] {
                LiveController *c = LiveController::instance();
                return c && room() && room()->state() == MediaRoom::State::connected && c->room() == room() &&
                       c->micList().size() >= 6;
            }));
            LiveController &c = *LiveController::instance();
            oneSecond();

            // No effect file: only the flights, half-way along.
            gift(QString(), bob.uid + "," + cat.uid, QStringLiteral("Bob,Cat"));
            // One flight for each of the two receivers.
            ASSERT_EQ(c.giftAnimations().size(), 2u);
            advance(1500ms);
            // The picture comes from the file server: shot once both flights show it.
            ASSERT_TRUE(test_wait::until([&] {
                return giftShotPixelsNear(screen->grab().toImage(), kGiftShotPicture) > 2 * 50 * 50;
            })) << "the gift's picture did not come";
            shoot(window, "gift-flights");
            // The flights have ended after these 500 ms more, 2000 in all, so none of them is left
            // when the effect is drawn.
            advance(500ms);
            ASSERT_TRUE(c.giftAnimations().empty());

            // The effect alone (to someone without a seat: no flight), a quarter into the movie.
            gift(files.baseUrl() + QStringLiteral("/rocket.svga"), QStringLiteral("x9"), QStringLiteral("X"));
            // The movie has to be fetched first, so the player being visible is waited for and not
            // just the gift being taken up.
            ASSERT_TRUE(
                test_wait::until([&] { return c.isGiftPlaying() && screen->svgaPlayer()->isVisible(); }));
            ASSERT_TRUE(c.giftAnimations().empty());
            advance(500ms);
            // The clock was moved on by 500 ms, and the player must have followed it to at least
            // the sixth frame, counted from 0.
            ASSERT_GE(screen->svgaPlayer()->currentFrame(), 5);
            shoot(window, "gift-effect");
            // The room is left while its window still exists.
            run(c.disconnect());
            test_wait::drain();
        }
        {
            QWidget window;
            window.setPalette(themes.currentTheme().palette());
            window.setAutoFillBackground(true);
            window.setFixedSize(400, 760);
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            LiveHomeListModel model;
            // One record with a long title and name, to see how they are cut, and one with short
            // ones. The first cover exists on the file server, and the second address is the one
            // answered with 404.
            std::vector<live::LiveHomeListDetailEntity> records(2);
            records[0].liveRoomTitle =
                QStringLiteral("晚间音乐会，一起来听歌吧，今晚有很多好听的歌曲等你来点播，"
                               "不见不散哦朋友们");
            records[0].nickname = QStringLiteral("一二三四五六七八九");
            records[0].liveCoverUrl = files.baseUrl() + QStringLiteral("/cover.png");
            records[0].liveUserCount = 128;
            records[1].liveRoomTitle = QStringLiteral("短标题 Short title");
            records[1].nickname = QStringLiteral("Lin");
            records[1].liveCoverUrl = files.baseUrl() + QStringLiteral("/broken.png");
            for (auto &record : records)
                record.liveUserId = ann.uid;
            model.setRecords(records);
            auto *view = new QListView(&window);
            view->setFrameShape(QFrame::NoFrame);
            LiveHomeItem delegate;
            view->setModel(&model);
            view->setItemDelegate(&delegate);
            // Covers arrive after the list was first painted, and the list does not know of it.
            // This connection makes it paint again.
            QObject::connect(&delegate, &LiveHomeItem::picturesArrived, view->viewport(),
                             qOverload<>(&QWidget::update));
            layout->addWidget(view);
            window.show();
            ASSERT_TRUE(test_wait::until(
                [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
            // The layout tells under which address the card asks for its cover, and the cache is
            // then asked with that same text.
            const QString cover = delegate.layoutInView(view, model.index(0)).text(QStringLiteral("cover"));
            const QString broken = delegate.layoutInView(view, model.index(1)).text(QStringLiteral("cover"));
            // The cache exists only after a first paint, so it is tested before it is used. The
            // wait needs both ends: one picture there and the other one known to have failed.
            ASSERT_TRUE(test_wait::until([&] {
                return delegate.covers() && !delegate.covers()->picture(cover).isNull() &&
                       delegate.covers()->failed(broken);
            }));
            shoot(window, "live-cards");
        }
    }
}

} // namespace
} // namespace screens_shot_e2e_test
