#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The legal documents are ordinary HTML files whose text stands in a `main` element.
// The HTML parser (libxml2) is loaded at the first call, not with the app; when it cannot be, both functions
// give what they give for a document without text (none, the empty text) and the reason is logged once.
namespace legal_html {

// The inner HTML of the document's first `main` element (HTML parsing, forgiving as browsers are); none
// when there is no such element or its text is blank.
std::optional<QString> firstMainInnerHtml(const QByteArray &html);

// The plain text of an HTML fragment, as the system notice page shows it: script, style, template, iframe
// and object dropped with their content; a line break before and after each block element (article, div,
// p, section, li, tr, h1-h3, blockquote), one for br, an image's alt text in its place; runs of blank lines
// become one empty line; trimmed. Entities are decoded. Nothing is fetched.
QString fragmentToText(const QString &html);

} // namespace legal_html
