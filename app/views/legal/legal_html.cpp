#include "app/views/legal/legal_html.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <QRegularExpression>

#include <memory>

namespace {

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
struct BufferFree {
    void operator()(xmlBuffer *buffer) const { xmlBufferFree(buffer); }
};

// Depth first, in document order.
xmlNode *findFirst(xmlNode *node, const char *name)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST name) == 0)
            return n;
        if (xmlNode *found = findFirst(n->children, name))
            return found;
    }
    return nullptr;
}

QString nodeTextOf(xmlNode *node)
{
    xmlChar *content = xmlNodeGetContent(node);
    const QString text = content ? QString::fromUtf8(reinterpret_cast<const char *>(content)) : QString();
    xmlFree(content);
    return text;
}

// No network access and no messages on the standard error for tags the HTML 4 parser does not know.
constexpr int kLegalHtmlParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

bool legalHtmlNamed(const xmlNode *node, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (xmlStrcasecmp(node->name, BAD_CAST name) == 0)
            return true;
    }
    return false;
}

bool legalHtmlDropped(const xmlNode *node)
{
    return legalHtmlNamed(node, {"script", "style", "template", "iframe", "object"});
}

bool legalHtmlBlock(const xmlNode *node)
{
    return legalHtmlNamed(node,
                          {"article", "div", "p", "section", "li", "tr", "h1", "h2", "h3", "blockquote"});
}

} // namespace

std::optional<QString> legal_html::firstMainInnerHtml(const QByteArray &html)
{
    if (html.isEmpty())
        return std::nullopt;
    // No network access and no messages on the standard error for the tags the HTML 4 parser does not
    // know (`main` among them: it still becomes an element).
    std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(html.constData(), int(html.size()), nullptr, "UTF-8", kLegalHtmlParseOptions));
    if (!doc)
        return std::nullopt;
    xmlNode *main = findFirst(xmlDocGetRootElement(doc.get()), "main");
    if (!main || nodeTextOf(main).trimmed().isEmpty())
        return std::nullopt;
    std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    xmlOutputBuffer *out = xmlOutputBufferCreateBuffer(buffer.get(), nullptr);
    if (!out)
        return std::nullopt;
    // Unformatted: the children exactly as they stand, with no line breaks added between blocks.
    for (xmlNode *child = main->children; child; child = child->next)
        htmlNodeDumpFormatOutput(out, doc.get(), child, nullptr, 0);
    xmlOutputBufferFlush(out);
    const QString inner = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                                            xmlBufferLength(buffer.get()));
    xmlOutputBufferClose(out);
    return inner;
}

QString legal_html::fragmentToText(const QString &html)
{
    if (html.trimmed().isEmpty())
        return QString();
    // Inside an explicit body the parser keeps leading text as it is; a bare fragment would have it wrapped
    // in an implied paragraph, adding line breaks the notice does not have.
    const QByteArray document =
        QByteArrayLiteral("<html><body>") + html.toUtf8() + QByteArrayLiteral("</body></html>");
    std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(document.constData(), int(document.size()), nullptr, "UTF-8", kLegalHtmlParseOptions));
    if (!doc)
        return QString();
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root)
        return QString();
    QString out;
    // Depth first in document order without recursion: descend to the first child, else move to the next
    // sibling, else climb until an ancestor has one, closing the blocks left on the way up.
    xmlNode *node = root;
    while (node) {
        bool descend = false;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                out += QString::fromUtf8(reinterpret_cast<const char *>(node->content));
        } else if (node->type == XML_ELEMENT_NODE && !legalHtmlDropped(node)) {
            if (legalHtmlNamed(node, {"br"})) {
                out += QLatin1Char('\n');
            } else if (legalHtmlNamed(node, {"img"})) {
                if (xmlChar *alt = xmlGetProp(node, BAD_CAST "alt")) {
                    out += QString::fromUtf8(reinterpret_cast<const char *>(alt));
                    xmlFree(alt);
                }
            } else {
                if (legalHtmlBlock(node))
                    out += QLatin1Char('\n');
                descend = node->children != nullptr;
                if (!descend && legalHtmlBlock(node))
                    out += QLatin1Char('\n');
            }
        }
        if (descend) {
            node = node->children;
            continue;
        }
        while (node && !node->next) {
            node = node->parent;
            if (!node || node == reinterpret_cast<xmlNode *>(doc.get()))
                node = nullptr;
            else if (node->type == XML_ELEMENT_NODE && legalHtmlBlock(node))
                out += QLatin1Char('\n');
        }
        if (node)
            node = node->next;
    }
    static const QRegularExpression blankRun(QStringLiteral("\n[ \t]*\n(?:[ \t]*\n)*"));
    out.replace(blankRun, QStringLiteral("\n\n"));
    return out.trimmed();
}
