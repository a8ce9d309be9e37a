#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "app/views/legal/bundled_legal_document.h"

class QStackedLayout;

// The text view of a legal document: rich text from the app's own files only (no resource is fetched from
// anywhere else), a column at most 960 wide with 24 at its sides, centred in the view, selectable, links
// handed to the owner.
class LegalTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 960;
    static constexpr int kSidePadding = 24;
    static constexpr int kTextPixelSize = 16;
    static constexpr int kLineHeightPercent = 165;

    explicit LegalTextBrowser(QWidget *parent = nullptr);

    // Shows `bodyHtml` with the colours of the current theme.
    void setBody(const QString &bodyHtml, bool dark);
    QColor linkColor() const { return m_link; }
    // The text column's left edge and width in the viewport.
    int columnLeft() const;
    int columnWidth() const;

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColumn();

    QColor m_link;
};

// The body of the legal page for a document shipped with the app: a spinner while the file is read, then
// the document's text, or the browser fallback when the file is missing or holds no text.
class BundledLegalDocumentView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, shown, failed };

    struct LoadResult {
        std::optional<QString> body;
        QString error; // set when there is no body
    };

    // `assetRoot` is where "assets/agreement/..." is looked up: the app's resources unless a test points it
    // at a folder of its own.
    BundledLegalDocumentView(BundledLegalDocument document, QString url,
                             QString assetRoot = QStringLiteral(":/"), QWidget *parent = nullptr);

    static LoadResult _loadDocument(BundledLegalDocument document, const QString &assetRoot);

    // What a tap on a link in the text does: "#..." is left to the text view (false); an https link with a
    // host and no user information opens in the default browser (a failure shows a snack bar); every other
    // link is swallowed. True when handled here.
    bool _openLink(const QString &url);

    State state() const { return m_state; }
    BundledLegalDocument document() const { return m_document; }
    LegalTextBrowser *browser() const { return m_browser; }
    QWidget *fallback() const { return m_fallback; }

signals:
    void stateChanged();

private:
    void finishLoading();

    BundledLegalDocument m_document;
    QString m_url;
    QString m_assetRoot;
    State m_state = State::loading;
    QStackedLayout *m_stack = nullptr;
    LegalTextBrowser *m_browser = nullptr;
    QWidget *m_fallback = nullptr;
};
