/*
 * Shows the logo, name and version of the application and opens the two legal documents. The
 * constructor builds the rows with the name and version still blank; the first show schedules a
 * single read that fills them in. Each click on a document row creates a new web view page and
 * hands it to the router.
 */
#include "app/views/my/set/about.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/router/router_manager.h"
#include "app/styles/font_scale.h"
#include "app/utils/detached_task.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/legal/privacy_web_view.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "l10n/s.h"

About::About(QWidget *parent)
    : SettingsScrollPage(S::current()->set_about(), QMargins(15, 30, 15, 15), parent)
{
    setObjectName(QStringLiteral("About"));
    const S &s = *S::current();

    auto *logo = new QLabel(content());
    logo->setObjectName(QStringLiteral("aboutLogo"));
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels to stay sharp on scaled screens: at a ratio of 1.5 the pixmap is 150
    // by 150 and still appears as 100 by 100.
    QPixmap pm(qRound(100 * dpr), qRound(100 * dpr));
    pm.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed and copied into the label; a
        // pixmap should not be altered while it is being painted on.
        QSvgRenderer renderer(QStringLiteral(":/assets/launcher/logo.svg"));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    // Set after the drawing, so the renderer filled the raw pixels; from here on the pixmap counts
    // as 100 by 100.
    pm.setDevicePixelRatio(dpr);
    logo->setPixmap(pm);
    logo->setFixedSize(100, 100);
    column()->addWidget(logo, 0, Qt::AlignHCenter);
    column()->addSpacing(10);

    m_name = new QLabel(content());
    m_name->setObjectName(QStringLiteral("aboutAppName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    font_scale::tag(m_name, 18);
    // Read after the size tag, so that setting the bold copy does not bring back an older size.
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    column()->addWidget(m_name);
    column()->addSpacing(30);

    auto *card = new SettingsCard(content());
    m_terms = new SettingsRow(s.about_user_agreement());
    m_terms->setObjectName(QStringLiteral("aboutTerms"));
    card->addRow(m_terms);
    card->addDivider();
    m_privacy = new SettingsRow(s.about_privacy_agreement());
    m_privacy->setObjectName(QStringLiteral("aboutPrivacy"));
    card->addRow(m_privacy);
    card->addDivider();
    // Passes false, unlike the two rows above, and has no click connected: it only displays a
    // value.
    m_versionRow = new SettingsRow(s.about_app_version(), false);
    m_versionRow->setObjectName(QStringLiteral("aboutVersion"));
    card->addRow(m_versionRow);
    column()->addWidget(card);
    column()->addStretch(1);

    connect(m_terms, &QAbstractButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new PrivacyWebView(AgreementDialog::termsUrl())),
                      "About.terms");
    });
    connect(m_privacy, &QAbstractButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new PrivacyWebView(AgreementDialog::privacyUrl())),
                      "About.privacy");
    });
}

// Qt sends a show event each time the page becomes visible again, for instance after a document
// page is closed; the flag lets only the first one through.
void About::showEvent(QShowEvent *event)
{
    SettingsScrollPage::showEvent(event);
    if (m_read)
        return;
    // Set when the read is scheduled, not when it has run, so a second show in between does not
    // queue another.
    m_read = true;
    // After the first frame, as the package information arrives in its own time.
    QTimer::singleShot(0, this, &About::readPackageInfo);
}

// Qt falls back to the plain application name when no display name was set. The page is the
// timer's context, so this is not called once the page is gone.
void About::readPackageInfo()
{
    m_appName = QGuiApplication::applicationDisplayName();
    m_version = QCoreApplication::applicationVersion();
    m_name->setText(m_appName);
    m_versionRow->setValue(m_version);
}
