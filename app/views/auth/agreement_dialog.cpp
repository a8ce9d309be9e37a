/*
 * Asks for consent to two legal documents, whose names are links inside one rich-text label. A
 * clicked link opens its document above the dialog. Both buttons take the dialog off its
 * navigator, and the confirming one then calls the listener.
 */
#include "app/views/auth/agreement_dialog.h"

#include <QLabel>

#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/views/legal/bundled_legal_document.h"
#include "app/views/legal/privacy_web_view.h"
#include "l10n/s.h"

namespace {
// These are internal markers, not addresses: the label's links carry them, and the linkActivated
// handler compares them to choose the document.
const QString kTermsAnchor = QStringLiteral("agreement:terms");
const QString kPrivacyAnchor = QStringLiteral("agreement:privacy");
} // namespace

QString AgreementDialog::termsUrl()
{
    return BundledLegalDocument::url(BundledLegalDocument::terms);
}

QString AgreementDialog::privacyUrl()
{
    return BundledLegalDocument::url(BundledLegalDocument::privacy);
}

AgreementDialog::AgreementDialog(OnDialogClickListener *listener, QWidget *parent)
    : DialogCard(S::current()->agreement_dialog_title(), S::current()->agreement_dialog_cancel(),
                 S::current()->agreement_dialog_confirm(), parent),
      m_listener(listener)
{
    setObjectName(QStringLiteral("AgreementDialog"));
    // The listener interface is not a QObject itself, so the cast finds out whether the
    // implementing object is one. The flag is needed beside the QPointer: a null pointer means
    // "destroyed" when it is set and "never tracked" when it is not.
    if (auto *object = dynamic_cast<QObject *>(listener)) {
        m_listenerObject = object;
        m_listenerIsObject = true;
    }

    const S &s = *S::current();
    const QString link =
        QStringLiteral("<a href=\"%1\" style=\"color:#0063FF;text-decoration:none;\">%2</a>");
    m_content = new QLabel(this);
    m_content->setObjectName(QStringLiteral("agreementDialogContent"));
    m_content->setTextFormat(Qt::RichText);
    // Each translated text is escaped, so the link template is the only source of markup.
    m_content->setText(s.agreement_dialog_content().toHtmlEscaped() +
                       link.arg(kTermsAnchor, s.login_agreement_tip_2().toHtmlEscaped()) +
                       s.agreement_dialog_content_gentle().toHtmlEscaped() +
                       link.arg(kPrivacyAnchor, s.login_agreement_tip_4().toHtmlEscaped()));
    m_content->setWordWrap(true);
    m_content->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external opening on, QLabel would hand the link to the desktop instead of emitting
    // linkActivated.
    m_content->setOpenExternalLinks(false);
    QFont f = m_content->font();
    f.setPixelSize(14);
    m_content->setFont(f);
    m_content->setStyleSheet(QStringLiteral("color:#888888;"));
    setContent(m_content);

    connect(m_content, &QLabel::linkActivated, this, [this](const QString &href) {
        if (href == kTermsAnchor)
            openDocument(termsUrl());
        else if (href == kPrivacyAnchor)
            openDocument(privacyUrl());
    });
    connect(this, &DialogCard::cancelClicked, this, [this]() {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
    connect(this, &DialogCard::confirmClicked, this, [this]() {
        // Listener and liveness are read into locals while the dialog's members still exist.
        OnDialogClickListener *listener = m_listener;
        const bool gone = m_listenerIsObject && !m_listenerObject;
        // Closing deletes the dialog: nothing of it may be touched after removeRoute.
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
        if (listener && !gone)
            listener->onConfirm();
    });
}

void AgreementDialog::openDocument(const QString &url)
{
    // Pushed on the dialog's own navigator, above the dialog: going back shows the dialog again.
    RouterManager::open(this, new PrivacyWebView(url));
}
