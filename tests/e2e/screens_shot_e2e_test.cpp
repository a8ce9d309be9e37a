#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/control_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/oss_bucket.h"
#include "devservice/seed_endpoints.h"
#include "tests/e2e/signin_driver/signin_session.h"
#include "tests/support/wait_until.h"

namespace screens_shot_e2e_test {

// The messages tab, an open chat and a group chat being written in as a person sees them: the real program on
// a real X server (Xvfb, the xcb platform) at 1100 x 720, light and dark, against the stand-in service in
// this process. The pictures are kept in the build tree (screenshots/); every text on screen must have its
// glyphs and every emoji must come out in colour.

namespace {

const QString kUid = QStringLiteral("90031");
const QString kPhone = QStringLiteral("13800138031");
const QString kPassword = QStringLiteral("Shots-2026");
const QString kNickname = QStringLiteral("小林 Lin");

// An X server of its own on the first free display from a start that differs between processes.
class XvfbDisplay {
public:
    static std::optional<QString> missing()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return QStringLiteral("Xvfb is not installed");
        return std::nullopt;
    }

    bool start()
    {
        const int first = 300 + int(QCoreApplication::applicationPid() % 400);
        for (int display = first; display < first + 40; ++display) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process->start(QStringLiteral("Xvfb"),
                             {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1400x900x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
            if (!m_process->waitForStarted(10000))
                return false;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            if (test_wait::until(
                    [&] { return QFile::exists(socket) || m_process->state() == QProcess::NotRunning; },
                    20000) &&
                m_process->state() == QProcess::Running) {
                m_name = QStringLiteral(":%1").arg(display);
                return true;
            }
            m_process.reset();
        }
        return false;
    }

    ~XvfbDisplay()
    {
        if (m_process && m_process->state() == QProcess::Running) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000))
                m_process->kill();
        }
    }

    QString name() const { return m_name; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_name;
};

bool homeShown(const QJsonObject &state)
{
    return SigninSession::pageClasses(state).contains(QStringLiteral("FTabBar"));
}

QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    return out;
}

double meanLightness(const QImage &image)
{
    if (image.isNull())
        return -1000;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            sum += image.pixelColor(x, y).lightness();
            ++n;
        }
    }
    return n ? sum / n : 0;
}

bool ok(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("ok")).toBool();
}

std::string compact(const QJsonObject &answer)
{
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

// The shown rows of every list, joined.
QStringList shownRows(const QJsonObject &rows)
{
    QStringList out;
    const QJsonObject lists = rows.value(QStringLiteral("lists")).toObject();
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        for (const QJsonValue &row : it.value().toArray())
            out << row.toString();
    }
    return out;
}

bool anyContains(const QStringList &texts, const QString &part)
{
    for (const QString &text : texts) {
        if (text.contains(part))
            return true;
    }
    return false;
}

class ScreensShotE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto missing = SigninSession::missingTools())
            GTEST_SKIP() << "no private session here: " << missing->toStdString();
        if (const auto missing = XvfbDisplay::missing())
            GTEST_SKIP() << missing->toStdString();
        ASSERT_TRUE(root.isValid());
        home = root.filePath(QStringLiteral("home"));
        runtime = root.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(display.start());
        ASSERT_NE(service.start(), 0);
        ControlEndpoints::of(service).addUser(kUid, kPhone, kPassword, kNickname);
        const QString binDir = qEnvironmentVariable("TELVI_TEST_BIN_DIR");
        shotDir = QDir(binDir.isEmpty() ? root.path() : binDir).filePath(QStringLiteral("screenshots"));
        ASSERT_TRUE(QDir().mkpath(shotDir));
    }

    std::unique_ptr<SigninSession> startProgram()
    {
        SigninSession::Options o;
        o.home = home;
        o.runtimeDir = runtime;
        o.apiBaseUrl = service.baseUrl();
        o.imEndpoint = service.imEndpoint();
        o.keychain = SigninSession::Keychain::secretService;
        o.extraEnvironment = {QStringLiteral("QT_QPA_PLATFORM=xcb"),
                              QStringLiteral("DISPLAY=") + display.name()};
        auto session = std::make_unique<SigninSession>(o);
        EXPECT_TRUE(session->startDriver()) << session->lastError().toStdString();
        return session;
    }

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
        const QString path = QDir(shotDir).filePath(name);
        const QJsonObject saved = session.command(
            QJsonObject{{QStringLiteral("cmd"), QStringLiteral("shot")}, {QStringLiteral("path"), path}});
        ASSERT_TRUE(ok(saved)) << compact(saved);
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(1100, 720)) << path.toStdString();
        const QJsonObject glyphs =
            session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("glyphs")}});
        ASSERT_TRUE(ok(glyphs)) << compact(glyphs);
        EXPECT_GE(glyphs.value(QStringLiteral("checked")).toInt(), fewestTexts) << name.toStdString();
        EXPECT_TRUE(glyphs.value(QStringLiteral("missing")).toArray().isEmpty())
            << name.toStdString() << " " << compact(glyphs);
        EXPECT_TRUE(glyphs.value(QStringLiteral("grey")).toArray().isEmpty())
            << name.toStdString() << " " << compact(glyphs);
    }

    void signIn(SigninSession &session)
    {
        const QJsonObject phone =
            whenDone([&] { return session.type(QStringLiteral("请输入手机号"), kPhone); });
        ASSERT_TRUE(ok(phone)) << compact(phone) << session.lastError().toStdString();
        const QJsonObject password =
            whenDone([&] { return session.type(QStringLiteral("请输入密码"), kPassword); });
        ASSERT_TRUE(ok(password)) << compact(password);
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("登录")); })));
        const QJsonObject agreed = whenDone([&] { return session.click(QStringLiteral("已阅读并同意")); });
        ASSERT_TRUE(ok(agreed)) << compact(agreed);
    }

    // The preferences file the program wrote in its home.
    QString preferencesFile() const
    {
        QDirIterator it(home, {QStringLiteral("preferences.ini")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    // Shows the messages tab and one open chat at 1100 x 720 and checks both pictures.
    void shootTheTabAndAChat(SigninSession &session, const QString &theme)
    {
        const QJsonObject shown = session.waitForState(homeShown);
        ASSERT_TRUE(homeShown(shown)) << session.lastError().toStdString();
        const QJsonObject resized =
            session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                        {QStringLiteral("width"), 1100},
                                        {QStringLiteral("height"), 720}});
        ASSERT_TRUE(ok(resized)) << compact(resized);
        const QStringList rows = waitForRow(session, kPeerName);
        ASSERT_TRUE(anyContains(rows, kPeerName)) << rows.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(anyContains(rows, kGroupName)) << rows.join(QLatin1Char('|')).toStdString();
        shootAndCheck(session, QStringLiteral("messages-%1.png").arg(theme));

        const QJsonObject opened = whenDone([&] {
            return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickRow")},
                                               {QStringLiteral("text"), kPeerName}});
        });
        ASSERT_TRUE(ok(opened)) << compact(opened);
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
        const QJsonObject chosen =
            session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("clickMenuItem")},
                                        {QStringLiteral("title"), QStringLiteral("多选")}});
        ASSERT_TRUE(ok(chosen)) << compact(chosen);
        const QJsonObject selecting = session.waitForState([&](const QJsonObject &state) {
            return SigninSession::texts(state).contains(QStringLiteral("合并分享"));
        });
        ASSERT_TRUE(SigninSession::texts(selecting).contains(QStringLiteral("逐条分享")))
            << compact(selecting);
        shootAndCheck(session, QStringLiteral("chat-multi-select-%1.png").arg(theme));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("chat-multi-select-4")); })));

        // The peer is a friend: the title bar's settings open the chat settings page in the detail pane.
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("chat-settings")); })));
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
        const QJsonObject typed = whenDone(
            [&] { return session.type(QStringLiteral("chat-composer-field"), QStringLiteral("出发前 @")); });
        ASSERT_TRUE(ok(typed)) << compact(typed);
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
        EXPECT_EQ(more.value(QStringLiteral("text")).toString(),
                  QStringLiteral("出发前 @") + kPeerName + QStringLiteral(" 带上水 💧"));
        ASSERT_TRUE(ok(whenDone([&] { return session.click(QStringLiteral("chat-emoji-button")); })));
        shootAndCheck(session, QStringLiteral("group-composer-%1.png").arg(theme));
    }

    void seed();

    const QString kPeerName = QStringLiteral("王芳 Wendy");
    const QString kGroupName = QStringLiteral("周末徒步 Hiking 🥾");
    const QString kLastFromPeer = QStringLiteral("明天见 See you 👋");
    const QString kFromMe = QStringLiteral("好的，我带咖啡 ☕ coffee");
    const QString kGroupMessage = QStringLiteral("集合地点：地铁站 B 口 🚇 Meet at exit B");

    QTemporaryDir root;
    QString home;
    QString runtime;
    QString shotDir;
    XvfbDisplay display;
    DevService service;
};

void ScreensShotE2e::seed()
{
    const QString peer = QStringLiteral("90032");
    const QString group = QStringLiteral("7031");
    ControlEndpoints &control = ControlEndpoints::of(service);
    control.addUser(peer, QStringLiteral("13800138032"), QStringLiteral("Peer-2026"), kPeerName);
    control.addGroup(group, kGroupName, peer, kPeerName, {ControlEndpoints::Member{kUid, kNickname, false}});
    // Friends both ways, so the chat's settings open the chat settings page.
    ContactEndpoints::of(service).addFriend(kUid, peer);
    ContactEndpoints::of(service).addFriend(peer, kUid);
    SeedEndpoints &seeds = SeedEndpoints::of(service);
    // A short exchange, oldest first, one message at a time so each has its own text.
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    const QList<std::pair<bool, QString>> chat = {
        {false, QStringLiteral("周六去爬山吗？Hiking on Saturday? ⛰️")},
        {true, kFromMe},
        {false, QStringLiteral("太好了 Great 🎉 我订了 8:30 的车")},
        {false, kLastFromPeer},
    };
    for (int i = 0; i < chat.size(); ++i) {
        SeedEndpoints::History history;
        history.chatType = 0;
        history.from = chat[i].first ? kUid : peer;
        history.to = chat[i].first ? peer : kUid;
        history.count = 1;
        history.text = chat[i].second;
        history.startDate = start + i * 60000;
        history.fpPrefix = QStringLiteral("shot-%1-").arg(i);
        ASSERT_TRUE(seeds.seedHistory(history));
    }
    SeedEndpoints::History groupTalk;
    groupTalk.chatType = 2;
    groupTalk.from = peer;
    groupTalk.to = group;
    groupTalk.count = 1;
    groupTalk.text = kGroupMessage;
    groupTalk.startDate = start + 10 * 60000;
    ASSERT_TRUE(seeds.seedHistory(groupTalk));
}

TEST_F(ScreensShotE2e, MessagesTabAndAnOpenChatInLightAndDarkHaveEveryGlyphAndColourEmoji)
{
    seed();
    {
        auto session = startProgram();
        signIn(*session);
        shootTheTabAndAChat(*session, QStringLiteral("light"));
        ASSERT_TRUE(session->quit()) << session->lastError().toStdString();
    }
    // The kept sign-in brings the next start straight home, in the dark theme chosen meanwhile.
    const QString preferences = preferencesFile();
    ASSERT_FALSE(preferences.isEmpty()) << filesBelow(home).join(QLatin1Char(' ')).toStdString();
    {
        QSettings settings(preferences, QSettings::IniFormat);
        settings.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    auto session = startProgram();
    shootTheTabAndAChat(*session, QStringLiteral("dark"));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
    // The dark pictures are darker as a whole than the light ones.
    for (const QString &page : {QStringLiteral("messages"), QStringLiteral("chat"),
                                QStringLiteral("chat-people-info"), QStringLiteral("group-composer")}) {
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
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    const int east = ((hour - utcHour + 36) % 24) - 12;
    return QStringLiteral("TLV%1%2")
        .arg(east > 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::abs(east));
}

bool classShown(const QJsonObject &state, const QString &name)
{
    return SigninSession::classes(state).contains(name);
}

TEST_F(ScreensShotE2e, YouthModePagesTheirDialogAndTheLockPanelOverTheHomeShell)
{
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
    const auto resize = [](SigninSession &session) {
        return session.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                           {QStringLiteral("width"), 1100},
                                           {QStringLiteral("height"), 720}});
    };
    {
        // Noon: the settings page, off, then on.
        auto session = startAt(12);
        signIn(*session);
        ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
        ASSERT_TRUE(ok(resize(*session)));
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("rail-settings")); })));
        const QJsonObject row = whenDone([&] { return session->click(QStringLiteral("未成年人模式")); });
        ASSERT_TRUE(ok(row)) << compact(row);
        const QJsonObject off = session->waitForState([](const QJsonObject &state) {
            return SigninSession::texts(state).contains(QStringLiteral("为未成年人提供适龄保护"));
        });
        ASSERT_TRUE(
            SigninSession::texts(off).contains(QStringLiteral("开启后将限制不适合未成年人的内容和功能。")));
        shootAndCheck(*session, QStringLiteral("youth-mode-off.png"));

        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("开启未成年人模式")); })));
        ASSERT_TRUE(ok(whenDone(
            [&] { return session->type(QStringLiteral("请输入 4 位监护密码"), QStringLiteral("1234")); })));
        ASSERT_TRUE(ok(
            whenDone([&] { return session->type(QStringLiteral("请再次输入"), QStringLiteral("1234")); })));
        shootAndCheck(*session, QStringLiteral("youth-mode-enable-dialog.png"));

        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("开启")); })));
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
    const QJsonObject locked = session->waitForState([](const QJsonObject &state) {
        return homeShown(state) && classShown(state, QStringLiteral("YouthModeLockedPanel"));
    });
    ASSERT_TRUE(classShown(locked, QStringLiteral("YouthModeLockedPanel")))
        << session->lastError().toStdString();
    ASSERT_TRUE(ok(resize(*session)));
    const QJsonObject shown = session->state();
    EXPECT_TRUE(SigninSession::texts(shown).contains(QStringLiteral("当前处于未成年人保护时段")));
    EXPECT_TRUE(SigninSession::texts(shown).contains(QStringLiteral("每日 22:00 至次日 06:00 为保护时段")));
    // The panel alone shows: its title, the reason and the button.
    shootAndCheck(*session, QStringLiteral("youth-mode-lock-panel.png"), 3);
    // The chat list beneath cannot be reached.
    EXPECT_FALSE(ok(session->click(QStringLiteral("rail-settings"))));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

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
    o.extraEnvironment = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + display.name(),
                          QStringLiteral("TELVI_OSS_BUCKET_HOST=") + service.baseUrl()};
    auto session = std::make_unique<SigninSession>(o);
    ASSERT_TRUE(session->startDriver()) << session->lastError().toStdString();
    signIn(*session);
    ASSERT_TRUE(homeShown(session->waitForState(homeShown))) << session->lastError().toStdString();
    ASSERT_TRUE(ok(session->command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("resize")},
                                                {QStringLiteral("width"), 1100},
                                                {QStringLiteral("height"), 720}})));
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
        painter.end();
        const QString path = root.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    // Picks `path` through the "+" panel's album entry and the file dialog.
    const auto pick = [&](const QString &path) {
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("chat-plus-button")); })));
        ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("相册")); })));
        const QJsonObject typed =
            whenDone([&] { return session->type(QStringLiteral("fileNameEdit"), path); });
        ASSERT_TRUE(ok(typed)) << compact(typed) << compact(session->state());
        // The first click may only close the name completer's popup: click until the dialog has gone.
        QJsonObject accepted;
        const bool closed = test_wait::until(
            [&] {
                if (!SigninSession::classes(session->state()).contains(QStringLiteral("QFileDialog")) &&
                    !session->state()
                         .value(QStringLiteral("objects"))
                         .toArray()
                         .contains(QStringLiteral("fileNameEdit")))
                    return true;
                accepted = session->click(QStringLiteral("打开(O)"));
                if (!ok(accepted))
                    accepted = session->click(QStringLiteral("Open"));
                return false;
            },
            20000);
        ASSERT_TRUE(closed) << compact(accepted) << compact(session->state());
    };

    OssBucket &bucket = OssBucket::of(service);
    bucket.setRefusePuts(true);
    pick(picture(QStringLiteral("hills-evening.png"), QColor(0xF4, 0xA2, 0x61)));
    const QJsonObject failed = session->waitForState([](const QJsonObject &state) {
        return SigninSession::texts(state).contains(QStringLiteral("图片发送失败，请点击重试"));
    });
    ASSERT_TRUE(SigninSession::texts(failed).contains(QStringLiteral("图片发送失败，请点击重试")))
        << compact(failed);
    bucket.setRefusePuts(false);
    bucket.setHoldPuts(true);
    pick(picture(QStringLiteral("hills-noon.png"), QColor(0x8E, 0xC9, 0xF2)));
    ASSERT_TRUE(test_wait::until([&] { return service.heldCount() == 1; }, 30000));
    // The toast of the first picture has gone; the second one's upload waits at its last percent.
    test_wait::until([&] {
        return !SigninSession::texts(session->state()).contains(QStringLiteral("图片发送失败，请点击重试"));
    });
    shootAndCheck(*session, QStringLiteral("chat-pictures-uploading-failed.png"));
    service.releaseHeld();
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

// The account forms a visitor meets before signing in: the SMS login counting down after a code was sent, the
// password reset opened from the login page, and the registration's password step after a real invite code
// and SMS code.
TEST_F(ScreensShotE2e, AccountFormsOfAVisitorHaveEveryGlyph)
{
    const QString newPhone = QStringLiteral("13700138099");
    AccountEndpoints &accounts = AccountEndpoints::of(service);
    auto session = startProgram();
    const auto pageShown = [&](const QString &page) {
        return session->waitForState(
            [&](const QJsonObject &state) { return SigninSession::pageClasses(state).contains(page); });
    };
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
    ASSERT_TRUE(test_wait::until([&] { return accounts.smsCodes().latest(kPhone).has_value(); }, 20000));
    const QJsonObject counting = session->waitForState([](const QJsonObject &state) {
        return SigninSession::texts(state).join(QLatin1Char('|')).contains(QStringLiteral("s后重发"));
    });
    ASSERT_TRUE(SigninSession::texts(counting).join(QLatin1Char('|')).contains(QStringLiteral("s后重发")))
        << session->lastError().toStdString();
    shootAndCheck(*session, QStringLiteral("code-login-countdown.png"));

    // The password reset, signed out: an empty field to type the number in.
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("codeLoginPasswordLogin")); })));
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
    const QString code = accounts.smsCodes().latest(newPhone)->code;
    ASSERT_TRUE(ok(whenDone([&] { return session->type(QStringLiteral("codeLoginCode"), code); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("codeLoginSubmit")); })));
    ASSERT_TRUE(ok(whenDone([&] { return session->click(QStringLiteral("已阅读并同意")); })));
    ASSERT_TRUE(SigninSession::pageClasses(pageShown(QStringLiteral("RegisterPassword")))
                    .contains(QStringLiteral("RegisterPassword")));
    ASSERT_TRUE(ok(whenDone(
        [&] { return session->type(QStringLiteral("registerPassword"), QStringLiteral("Shots-2026!")); })));
    shootAndCheck(*session, QStringLiteral("register-password.png"));
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

} // namespace

} // namespace screens_shot_e2e_test
