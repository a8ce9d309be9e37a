/*
 * Tests that a plugin reads the desktop's colour scheme at start and follows later changes,
 * against a fake settings portal on a private D-Bus daemon. Portal and plugin use separate named
 * connections to that daemon, so calls and signals really travel over the bus. Replies and signals
 * are handled by the event loop, which is why the tests wait on a signal spy before looking at the
 * scheme.
 */
#include "plugins/portal_color_scheme_plugin.h"

#include "fake_portal.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace portal_color_scheme_test {

namespace {

// A private session bus for one test, so the real desktop (if any) is never touched.
class PrivateBus {
public:
    // The daemon prints its address as one line on standard output. The wait also ends if the
    // daemon dies, which leaves the address empty and makes ok() false.
    PrivateBus()
    {
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        (void)QTest::qWaitFor(
            [this] { return m_daemon.state() == QProcess::NotRunning || m_daemon.canReadLine(); }, 10000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name for the whole process. Dropping them here lets the next
        // test case reuse the same names on a new daemon.
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        (void)QTest::qWaitFor([this] { return m_daemon.state() == QProcess::NotRunning; }, 5000);
    }
    bool ok() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// Member order matters: the bus must be running before portalBus connects, and portalObject must
// exist before settings is attached to it.
struct PortalFixture {
    explicit PortalFixture(std::optional<uint> initial, bool withPortal = true)
        : portalBus(bus.connect(QStringLiteral("portal-side"))),
          settings(new FakePortalSettings(&portalObject, portalBus))
    {
        // Set before the service name is claimed, so that no client can read an earlier value.
        settings->colorScheme = initial;
        if (withPortal) {
            portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portalObject);
            portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
    }
    PrivateBus bus;
    QObject portalObject;
    QDBusConnection portalBus;
    // Owned by portalObject as its QObject child, so it is not deleted here.
    FakePortalSettings *settings;
};

TEST(RunnerPortalColorScheme, ReadsTheSchemeAtStart)
{
    using Scheme = ColorSchemeService::Scheme;
    struct Case {
        const char *name;
        std::optional<uint> portalValue;
        bool withPortal;
        Scheme expected;
    };
    const Case cases[] = {
        {"prefer dark", 1u, true, Scheme::Dark},
        {"prefer light", 2u, true, Scheme::Light},
        {"no preference", 0u, true, Scheme::Unknown},
        {"setting not found", std::nullopt, true, Scheme::Unknown},
        {"no portal at all", 1u, false, Scheme::Unknown},
    };
    for (const Case &c : cases) {
        PortalFixture f(c.portalValue, c.withPortal);
        ASSERT_TRUE(f.bus.ok()) << "dbus-daemon did not start";
        PortalColorSchemePlugin plugin(f.bus.connect(QStringLiteral("client-side")));
        QSignalSpy changed(&plugin, &ColorSchemeService::schemeChanged);
        if (c.expected != Scheme::Unknown) {
            // The spy is attached after the plugin is built, so this relies on the portal's answer
            // being handled only once the event loop runs.
            EXPECT_TRUE(changed.wait(5000)) << c.name;
        } else if (c.withPortal) {
            // The portal has been asked; a change that should not come gets a short bounded chance to show
            // up.
            EXPECT_TRUE(QTest::qWaitFor([&] { return f.settings->reads > 0; }, 5000)) << c.name;
            changed.wait(200);
        }
        EXPECT_EQ(plugin.scheme(), c.expected) << c.name;
    }
}

TEST(RunnerPortalColorScheme, FollowsChangesOfTheColourSchemeOnly)
{
    using Scheme = ColorSchemeService::Scheme;
    PortalFixture f(1u);
    ASSERT_TRUE(f.bus.ok());
    PortalColorSchemePlugin plugin(f.bus.connect(QStringLiteral("client-side")));
    QSignalSpy changed(&plugin, &ColorSchemeService::schemeChanged);
    ASSERT_TRUE(changed.wait(5000));
    ASSERT_EQ(plugin.scheme(), Scheme::Dark);
    changed.clear();

    // The first two signals each differ from the watched setting in one part, the key or the
    // namespace. D-Bus keeps one sender's order, so they arrive before the third, and a count of 1
    // shows both were ignored.
    f.settings->announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2u);
    f.settings->announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2u);
    f.settings->announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<Scheme>(), Scheme::Light);
    EXPECT_EQ(plugin.scheme(), Scheme::Light);

    // The same value again is no change.
    f.settings->announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    // The repeated 2 arrives before this 0, so a total of 2 rather than 3 shows that it was not
    // reported as a change.
    f.settings->announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0u);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(plugin.scheme(), Scheme::Unknown);
}

} // namespace

} // namespace portal_color_scheme_test
