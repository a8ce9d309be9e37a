#pragma once

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "tests/support/wait_until.h"

// Screens of the meeting area in both themes: switches the theme of a window and saves its pictures to
// $TELVI_SHOT_DIR when it is set (for looking at them under a real X server), else to a directory of its own.
namespace meeting_lobby_test {

class ThemeShots {
public:
    ThemeShots()
        : m_themes(
              std::make_unique<ThemeManager>(theme_constants::lightTheme(), theme_constants::darkTheme()))
    {
        const QByteArray dir = qgetenv("TELVI_SHOT_DIR");
        m_dir = dir.isEmpty() ? m_own.path() : QString::fromLocal8Bit(dir);
    }
    ~ThemeShots() { QApplication::setPalette(QPalette()); }

    bool valid() const { return m_own.isValid(); }
    void useTheme(QWidget *window, bool dark)
    {
        m_themes->setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const AppTheme &theme = m_themes->currentTheme();
        QApplication::setPalette(theme.palette());
        window->setPalette(theme.palette());
        window->setStyleSheet(theme.styleSheet());
    }
    QImage shoot(QWidget *window, const QString &name) const
    {
        test_wait::drain(4);
        const QImage image = window->grab().toImage();
        image.save(QDir(m_dir).filePath(name + QStringLiteral(".png")), "PNG");
        return image;
    }
    // The mean lightness of every 4th pixel of every 4th line: a dark screen is well below its light one.
    static double meanLightness(const QImage &image)
    {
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

    // Each named screen is well darker in the dark theme: `images` holds "<name>-light" and "<name>-dark".
    static void expectDarkerInTheDark(const QHash<QString, QImage> &images,
                                      std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            SCOPED_TRACE(name);
            const double light = meanLightness(images.value(QLatin1String(name) + QStringLiteral("-light")));
            const double dark = meanLightness(images.value(QLatin1String(name) + QStringLiteral("-dark")));
            EXPECT_LT(dark + 40, light);
        }
    }

private:
    std::unique_ptr<ThemeManager> m_themes;
    QTemporaryDir m_own;
    QString m_dir;
};

} // namespace meeting_lobby_test
