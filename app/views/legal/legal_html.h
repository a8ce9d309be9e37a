#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The legal documents are ordinary HTML files whose text stands in a `main` element.
namespace legal_html {

// The inner HTML of the document's first `main` element (HTML parsing, forgiving as browsers are); none
// when there is no such element or its text is blank.
std::optional<QString> firstMainInnerHtml(const QByteArray &html);

} // namespace legal_html
