#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/provider/authed_info.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/background/chat_background_path_notifier.h"
#include "app/views/chat/background/chat_background_store.h"
#include "tests/support/foundations_task_runner.h"

// A documents folder and a settings file of the test's own, a clock of copy names that moves one
// microsecond per save, and helpers to sign users in and out and to make pictures.
class ChatBackgroundFixture : public ::testing::Test {
protected:
    static constexpr std::int64_t kStartMicros = 1700000000123456;

    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_documents = m_tmp.path() + QStringLiteral("/documents");
        ASSERT_TRUE(QDir().mkpath(m_documents));
        ChatBackgroundStore::setDocumentsFolderForTest(m_documents);
        ChatBackgroundStore::setClockForTest([this] { return m_micros; });
        SpUtil::resetForTest(m_tmp.path() + QStringLiteral("/config/preferences.ini"),
                             std::make_unique<InMemorySecureStore>());
    }

    static void signIn(const QString &uid)
    {
        AuthedInfo user;
        user.user_uid = uid;
        UserInfoVm::instance().updateUserInfo(user);
    }
    static void signOut() { UserInfoVm::instance().logout(); }

    // A picture file below the test's folder: `left` on the left half, `right` on the right half.
    QString picture(const QString &name, QSize size = QSize(40, 30), QColor left = Qt::red,
                    QColor right = Qt::blue) const
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, x < size.width() / 2 ? left : right);
        }
        const QString path = m_tmp.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QString save(const QString &file)
    {
        const QString path = foundations_test::run(ChatBackgroundStore::saveFromFile(file));
        ++m_micros;
        return path;
    }
    std::optional<QString> load() { return foundations_test::run(ChatBackgroundStore::load()); }
    void clear() { foundations_test::run(ChatBackgroundStore::clear()); }

    static std::optional<QString> notified() { return ChatBackgroundStore::pathNotifier().value(); }
    static std::optional<QString> stored(const QString &uid)
    {
        const QVariant v = SpUtil::store().value(ChatBackgroundStore::_preferenceKey(uid));
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    static void store(const QString &uid, const QString &path)
    {
        SpUtil::store().setValue(ChatBackgroundStore::_preferenceKey(uid), path);
    }

    // The settings file cannot be written from now on: its folder is replaced by a plain file. What the
    // store has read stays readable.
    void breakPreferences()
    {
        const QString folder = m_tmp.path() + QStringLiteral("/config");
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }

    QStringList filesOf(const QString &uid) const
    {
        return QDir(ChatBackgroundStore::rootFolder() + QLatin1Char('/') +
                    ChatBackgroundStore::folderFor(uid))
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir m_tmp;
    QString m_documents;
    std::int64_t m_micros = kStartMicros;
};
