/*
 * Checks the registrar that records plugins by name and hands out services by their interface
 * type. A service can be registered as a shared pointer, as a raw pointer the caller keeps owning,
 * or as a factory that runs on first lookup, and a lookup with nothing behind it gives null. Small
 * fakes stand behind the interfaces, so the tests can drive them through the looked-up pointer and
 * compare its address with the object that was registered.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <qcoro/qcorotask.h>

#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "engine/services/color_scheme_service.h"
#include "engine/services/media_room_service.h"
#include "engine/services/permission_service.h"
#include "engine/services/url_launcher_service.h"

namespace registrar_test {

namespace {

// A permission service with fixed answers, in which only the camera can change state. Its
// coroutines finish without suspending, so callers need no further events.
class FakePermissions : public PermissionService {
public:
    QCoro::Task<Status> check(Kind kind) override { co_return status(kind); }
    QCoro::Task<Status> request(Kind kind) override
    {
        ++requests;
        // The camera goes from Denied to Granted on the first request, unless cameraAskable is
        // off. Other kinds keep the answer that status gives them.
        if (kind == Kind::Camera && cameraAskable)
            camera = Status::Granted;
        co_return status(kind);
    }
    bool openSettings() override { return false; }

    Status status(Kind kind) const
    {
        switch (kind) {
        case Kind::Camera:
            return camera;
        case Kind::Microphone:
            return Status::PermanentlyDenied;
        case Kind::Overlay:
            return Status::Restricted;
        // Listed without a result of their own, so both fall through to Granted below. With no
        // default label, the compiler can warn when a new kind is added.
        case Kind::Storage:
        case Kind::Location:
            break;
        }
        return Status::Granted;
    }

    Status camera = Status::Denied;
    bool cameraAskable = true;
    int requests = 0;
};

class FakeColorScheme : public ColorSchemeService {
public:
    Scheme scheme() const override { return m_scheme; }
    void set(Scheme s)
    {
        // Setting the current value again emits nothing, so a signal count equals the number of
        // real changes.
        if (s == m_scheme)
            return;
        m_scheme = s;
        emit schemeChanged(s);
    }

private:
    Scheme m_scheme = Scheme::Unknown;
};

class NoMediaRoom : public MediaRoomService {
public:
    bool available() const override { return false; }
    QString unavailableReason() const override { return QStringLiteral("no media backend"); }
};

} // namespace

TEST(EngineRegistrar, RecordsPluginsInRegistrationOrder)
{
    BinaryMessenger messenger;
    PluginRegistrar registrar(&messenger);
    const QStringList order = {"audio_playback", "connectivity", "file_selection", "geolocation",
                               "permissions"};
    std::vector<PluginRegistrar *> handedOut;
    // The vector is read right after this loop with no event loop turn between, so the callback
    // must run inside registerPlugin.
    for (const QString &name : order)
        registrar.registerPlugin(name, [&](PluginRegistrar &r) { handedOut.push_back(&r); });
    // Asking again for a registered plugin does not register it twice.
    registrar.registrarFor("connectivity");
    EXPECT_EQ(registrar.registeredPlugins(), order);
    ASSERT_EQ(handedOut.size(), order.size());
    for (PluginRegistrar *r : handedOut)
        EXPECT_EQ(r->messenger(), &messenger);
}

// A plugin whose libraries the start should not pay for registers a factory: it runs at the first lookup,
// once, and its service is then kept like any other.
TEST(EngineRegistrar, AServiceFactoryRunsAtTheFirstLookupOnly)
{
    PluginRegistrar registrar;
    int made = 0;
    bool loadable = false;
    registrar.registrarFor("permissions").registerServiceFactory<PermissionService>([&] {
        ++made;
        // Both branches must have the same type, hence the explicitly typed empty pointer, which
        // stands for a factory that could not make its service.
        return loadable ? std::make_shared<FakePermissions>() : std::shared_ptr<FakePermissions>();
    });
    EXPECT_EQ(made, 0) << "registering makes nothing";
    // The plugin name is recorded as soon as its registrar is asked for, although no service
    // exists yet.
    EXPECT_EQ(registrar.registeredPlugins(), QStringList{"permissions"});
    EXPECT_EQ(registrar.service<MediaRoomService>(), nullptr);
    EXPECT_EQ(made, 0) << "another interface's lookup makes nothing";

    // A factory that cannot make its service leaves it missing, and is asked again next time.
    EXPECT_EQ(registrar.service<PermissionService>(), nullptr);
    // The counter goes to 1 for the failed attempt, 2 for the one that succeeds, and stays there
    // on the repeated lookup.
    EXPECT_EQ(made, 1);
    loadable = true;
    const auto first = registrar.service<PermissionService>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(registrar.service<PermissionService>(), first);
    EXPECT_EQ(made, 2) << "a made service is kept";

    // Registering replaces either kind; unregistering drops a factory that never ran.
    auto fixed = std::make_shared<FakePermissions>();
    registrar.registerService<PermissionService>(fixed);
    EXPECT_EQ(registrar.service<PermissionService>(), fixed);
    // Registering the factory displaces the fixed instance, so the next lookup has to make a new
    // one.
    registrar.registerServiceFactory<PermissionService>([&] {
        ++made;
        return std::make_shared<FakePermissions>();
    });
    const auto remade = registrar.service<PermissionService>();
    // The test still holds fixed, so the new object cannot reuse its address and the comparison
    // means something.
    EXPECT_NE(remade, fixed);
    EXPECT_EQ(made, 3);
    registrar.registerServiceFactory<MediaRoomService>([&] {
        ++made;
        return std::make_shared<NoMediaRoom>();
    });
    registrar.unregisterService<MediaRoomService>();
    EXPECT_EQ(registrar.service<MediaRoomService>(), nullptr);
    EXPECT_EQ(made, 3);
}

TEST(EngineRegistrar, LooksServicesUpByInterface)
{
    PluginRegistrar registrar;
    EXPECT_EQ(registrar.service<PermissionService>(), nullptr);

    auto permissions = std::make_shared<FakePermissions>();
    // It lives on the stack, so the registrar must never delete it, unlike the services it gets as
    // shared pointers.
    FakeColorScheme scheme; // owned by the test
    registrar.registrarFor("permissions").registerService<PermissionService>(permissions);
    registrar.registrarFor("color_scheme").registerService<ColorSchemeService>(&scheme);
    registrar.registerService<MediaRoomService>(std::make_shared<NoMediaRoom>());

    EXPECT_EQ(registrar.service<PermissionService>().get(), permissions.get());
    EXPECT_EQ(registrar.service<ColorSchemeService>().get(), &scheme);
    EXPECT_EQ(registrar.service<UrlLauncherService>(), nullptr);
    ASSERT_NE(registrar.service<MediaRoomService>(), nullptr);
    EXPECT_FALSE(registrar.service<MediaRoomService>()->available());

    // The app drives the fakes through the interfaces it looked up.
    auto lookedUp = registrar.service<PermissionService>();
    // waitFor blocks until the coroutine is done, which lets the test body stay an ordinary
    // function.
    EXPECT_EQ(QCoro::waitFor(lookedUp->check(PermissionService::Kind::Camera)),
              PermissionService::Status::Denied);
    EXPECT_EQ(QCoro::waitFor(lookedUp->request(PermissionService::Kind::Camera)),
              PermissionService::Status::Granted);
    EXPECT_EQ(QCoro::waitFor(lookedUp->request(PermissionService::Kind::Microphone)),
              PermissionService::Status::PermanentlyDenied);
    // One camera and one microphone request; the earlier check does not count.
    EXPECT_EQ(permissions->requests, 2);

    QSignalSpy changes(registrar.service<ColorSchemeService>().get(), &ColorSchemeService::schemeChanged);
    scheme.set(ColorSchemeService::Scheme::Dark);
    // The change from Unknown to Dark emits once. The assertion also guards the at(0) access
    // below.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<ColorSchemeService::Scheme>(), ColorSchemeService::Scheme::Dark);

    // Replacing and removing.
    auto other = std::make_shared<FakePermissions>();
    registrar.registerService<PermissionService>(other);
    EXPECT_EQ(registrar.service<PermissionService>().get(), other.get());
    registrar.unregisterService<PermissionService>();
    EXPECT_EQ(registrar.service<PermissionService>(), nullptr);
    // Removing one interface leaves the services under the others in place.
    EXPECT_EQ(registrar.service<ColorSchemeService>().get(), &scheme);
}

} // namespace registrar_test
