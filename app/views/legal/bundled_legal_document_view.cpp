/*
 * Shows a bundled legal document as rich text, replacing a spinner once the file has been read.
 * The constructor queues finishLoading, which calls _loadDocument and ends in one of two states: a
 * LegalTextBrowser filled through setBody, or an ExternalBrowserFallback. Clicks come back through
 * anchorClicked to _openLink, which starts launchLink, swallows the link or leaves a fragment to
 * the text view. Each resize recomputes the column margins from the viewport width.
 */
#include "app/views/legal/bundled_legal_document_view.h"

#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTimer>

#include "app/components/spin_kit_circle.h"
#include "app/desktop/external_browser_fallback.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/legal/legal_html.h"
#include "l10n/s.h"

// The macro must be expanded outside any namespace, so this function stands before the unnamed
// one. The flag is a plain bool, so calls belong on one thread.
static void initAgreementAssets()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Q_INIT_RESOURCE(agreement);
}

namespace {

struct Colours {
    QColor surface;
    QColor onSurface;
    bool dark = false;
};

Colours currentColours()
{
    if (ThemeManager *theme = ThemeManager::instance()) {
        const AppTheme &t = theme->currentTheme();
        return {t.card, t.onSurface, t.dark};
    }
    return {Qt::white, QColor(0x22, 0x22, 0x22), false};
}

// The page is held by QPointer because it may be destroyed while the launch is awaited; a failure
// is then dropped without a snack bar. Both arguments are taken by value, so the suspended
// coroutine owns its copies.
QCoro::Task<void> launchLink(QPointer<QWidget> page, QUrl uri)
{
    auto launching = ExternalBrowserFallback::launchExternal(uri); // docs/coroutines.md
    const bool opened = co_await std::move(launching);
    if (!opened && page)
        ExternalBrowserFallback::showSnackBar(page, S::current()->legal_link_failed(),
                                              ExternalBrowserFallback::kSnackBarDuration);
}

} // namespace

LegalTextBrowser::LegalTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("legalTextBrowser"));
    setFrameShape(QFrame::NoFrame);
    // Links come to the owner; the view itself never follows one.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QVariant LegalTextBrowser::loadResource(int type, const QUrl &name)
{
    // Only what is built into the app; nothing from disk paths or the network.
    if (name.scheme() == QLatin1String("qrc"))
        return QTextBrowser::loadResource(type, name);
    return {};
}

void LegalTextBrowser::setBody(const QString &bodyHtml, bool dark)
{
    const Colours colours = currentColours();
    // The link colour follows the dark argument, while surface and text follow the current theme;
    // the two must agree, so finishLoading passes the theme's own flag.
    m_link = QColor(dark ? QStringLiteral("#8bbcff") : QStringLiteral("#0757b8"));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colours.surface);
    pal.setColor(QPalette::Text, colours.onSurface);
    pal.setColor(QPalette::Link, m_link);
    pal.setColor(QPalette::LinkVisited, m_link);
    setPalette(pal);
    // The default style sheet applies only to HTML set afterwards, so it has to come before
    // setHtml.
    document()->setDefaultStyleSheet(
        QStringLiteral("body{font-size:%1px;color:%2;} a{color:%3;}")
            .arg(kTextPixelSize)
            .arg(colours.onSurface.name(QColor::HexRgb), m_link.name(QColor::HexRgb)));
    QFont f = font();
    f.setPixelSize(kTextPixelSize);
    document()->setDefaultFont(f);
    setHtml(QStringLiteral("<html><body>") + bodyHtml + QStringLiteral("</body></html>"));
    // Qt's HTML import keeps line-height only where the document says so; the whole text gets 1.65.
    QTextCursor cursor(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(format);
    }
    // The import rebuilds the document, so the column margins are set after it.
    applyColumn();
}

// Clamped at zero for viewports narrower than the two paddings: 40 gives 40 - 48 = -8, hence 0.
int LegalTextBrowser::columnWidth() const
{
    return std::max(0, std::min(kMaxWidth, viewport()->width()) - 2 * kSidePadding);
}

// A viewport 1200 wide gives (1200 - 960) / 2 + 24 = 144, beside a column of 960 - 48 = 912. One
// 500 wide gives 24 and 452.
int LegalTextBrowser::columnLeft() const
{
    return (viewport()->width() - std::min(kMaxWidth, viewport()->width())) / 2 + kSidePadding;
}

void LegalTextBrowser::applyColumn()
{
    QTextFrame *root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const int left = columnLeft();
    const int right = std::max(0, viewport()->width() - left - columnWidth());
    format.setLeftMargin(left);
    format.setRightMargin(right);
    format.setTopMargin(16);
    format.setBottomMargin(24);
    root->setFrameFormat(format);
}

void LegalTextBrowser::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    applyColumn();
}

// The zero timer delays reading until control returns to the event loop, so a caller can connect
// to stateChanged first. With this widget as its context, the timer does nothing once the page is
// destroyed.
BundledLegalDocumentView::BundledLegalDocumentView(BundledLegalDocument document, QString url,
                                                   QString assetRoot, QWidget *parent)
    : QWidget(parent), m_document(document), m_url(std::move(url)), m_assetRoot(std::move(assetRoot))
{
    setObjectName(QStringLiteral("BundledLegalDocumentView"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto *loading = new QWidget(this);
    auto *spinner = new SpinKitCircle(QColor(0x99, 0x99, 0x99), 32, 1200, loading);
    auto *centre = new QStackedLayout(loading);
    centre->addWidget(spinner);
    centre->setAlignment(spinner, Qt::AlignCenter);
    m_stack->addWidget(loading);
    // The one loading of this page, started with it and kept for its life.
    QTimer::singleShot(0, this, &BundledLegalDocumentView::finishLoading);
}

// The root is joined to the path as plain text, so it must end with a slash: ":/" gives
// ":/assets/agreement/privacy.html". A result holds either a body or an error message.
BundledLegalDocumentView::LoadResult BundledLegalDocumentView::_loadDocument(BundledLegalDocument document,
                                                                             const QString &assetRoot)
{
    // Registered before the file is opened, because paths under ":/" resolve only to registered
    // resources.
    initAgreementAssets();
    QFile file(assetRoot + document.assetPath());
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("Unable to load asset: %1").arg(document.assetPath())};
    std::optional<QString> body = legal_html::firstMainInnerHtml(file.readAll());
    if (!body)
        return {std::nullopt, QStringLiteral("Missing legal document body")};
    return {std::move(body), QString()};
}

void BundledLegalDocumentView::finishLoading()
{
    const LoadResult result = _loadDocument(m_document, m_assetRoot);
    if (!result.body) {
        qDebug("BundledLegalDocumentView: %s", qPrintable(result.error));
        m_fallback = new ExternalBrowserFallback(m_url, S::current()->legal_read_failed(), true, this);
        m_stack->addWidget(m_fallback);
        m_stack->setCurrentWidget(m_fallback);
        m_state = State::failed;
        emit stateChanged();
        return;
    }
    m_browser = new LegalTextBrowser(this);
    m_browser->setBody(*result.body, currentColours().dark);
    // For "#part", _openLink returns false and the text scrolls to "part"; an https link ending in
    // "#part" returns true and does not scroll.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        const QString text = link.toString(QUrl::FullyEncoded);
        if (!_openLink(text) && link.hasFragment())
            m_browser->scrollToAnchor(link.fragment(QUrl::FullyDecoded));
    });
    m_stack->addWidget(m_browser);
    m_stack->setCurrentWidget(m_browser);
    // Set before the signal, so that slots reading state() and browser() see the finished page.
    m_state = State::shown;
    emit stateChanged();
}

bool BundledLegalDocumentView::_openLink(const QString &url)
{
    if (url.startsWith(QLatin1Char('#')))
        return false;
    const QUrl uri(url, QUrl::StrictMode);
    // True also covers refused links, so the caller does not scroll for them. A relative link
    // passes this check but has no scheme, and is swallowed by the https test below.
    if (!uri.isValid())
        return true;
    const bool userInfo = !uri.userInfo().isEmpty() || uri.authority().contains(QLatin1Char('@'));
    if (uri.scheme() == QLatin1String("https") && !uri.host().isEmpty() && !userInfo)
        startDetached(launchLink(QPointer<QWidget>(this), uri), "BundledLegalDocumentView: open link");
    return true;
}
