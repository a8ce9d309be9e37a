/*
 * Builds a page that shows one bundled agreement text under a titled frame. The constructor does
 * everything once: it registers the resources, sets up the frame, then reads the whole file into a
 * read-only text view.
 */
#include "app/views/my/license_agreement_page.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/theme/theme_manager.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

// The agreements are compiled into the static library; without a reference a program would leave them out.
static void initLicenseAgreementAssets()
{
    // A local static runs the lambda on the first call only, however many pages are opened.
    static const bool done = [] {
        Q_INIT_RESOURCE(agreement);
        return true;
    }();
    Q_UNUSED(done);
}

LicenseAgreementPage::LicenseAgreementPage(const QString &title, const QString &assetPath, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    // Has to come before the file is opened below, or the ":/" path may not exist yet.
    initLicenseAgreementAssets();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("LicenseAgreementPage"), title);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("licenseAgreementText"));
    m_text->setReadOnly(true);
    // Set after setReadOnly, which resets these flags itself; the other order would lose selection
    // by keyboard.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:%1;color:%2;font-size:14px;padding:12px;}")
            .arg(theme.card.name(), theme.onSurface.name()));
    QFile file(QStringLiteral(":/") + assetPath);
    if (file.open(QIODevice::ReadOnly))
        m_text->setPlainText(QString::fromUtf8(file.readAll()));
    else
        m_text->setPlainText(S::current()->license_load_failed(file.errorString()));
    frame.column->addWidget(m_text, 1);
}
