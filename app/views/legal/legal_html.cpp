#include "app/views/legal/legal_html.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <QDebug>
#include <QRegularExpression>

#include <memory>
#include <optional>

#include "app/utils/on_demand_library.h"

namespace {

// libxml2 is not linked: only the legal pages and the system notices parse HTML, so it is loaded at the first
// parse. The headers above give the types and signatures; the library's ABI version is in its file name.
#if LIBXML_VERSION >= 21400
constexpr char kXmlLibrary[] = "libxml2.so.16";
#else
constexpr char kXmlLibrary[] = "libxml2.so.2";
#endif

struct XmlFunctions {
    decltype(&htmlReadMemory) readMemory = nullptr;
    decltype(&xmlFreeDoc) freeDoc = nullptr;
    decltype(&xmlDocGetRootElement) rootElement = nullptr;
    decltype(&xmlNodeGetContent) nodeContent = nullptr;
    decltype(&xmlGetProp) property = nullptr;
    decltype(&xmlFree) free = nullptr; // the library's deallocator is a variable holding a function
    decltype(&xmlBufferCreate) bufferCreate = nullptr;
    decltype(&xmlBufferFree) bufferFree = nullptr;
    decltype(&xmlBufferContent) bufferContent = nullptr;
    decltype(&xmlBufferLength) bufferLength = nullptr;
    decltype(&xmlOutputBufferCreateBuffer) outputCreate = nullptr;
    decltype(&xmlOutputBufferFlush) outputFlush = nullptr;
    decltype(&xmlOutputBufferClose) outputClose = nullptr;
    decltype(&htmlNodeDumpFormatOutput) dumpNode = nullptr;
};

// Loaded once, at the first use, and kept for the life of the process; none when it cannot be (said once).
const XmlFunctions *xml()
{
    static const std::optional<XmlFunctions> functions = []() -> std::optional<XmlFunctions> {
        OnDemandLibrary library(QByteArray(kXmlLibrary), QStringLiteral("HTML reading"));
        XmlFunctions f;
        library.resolve(f.readMemory, "htmlReadMemory");
        library.resolve(f.freeDoc, "xmlFreeDoc");
        library.resolve(f.rootElement, "xmlDocGetRootElement");
        library.resolve(f.nodeContent, "xmlNodeGetContent");
        library.resolve(f.property, "xmlGetProp");
        library.resolve(f.free, "xmlFree");
        library.resolve(f.bufferCreate, "xmlBufferCreate");
        library.resolve(f.bufferFree, "xmlBufferFree");
        library.resolve(f.bufferContent, "xmlBufferContent");
        library.resolve(f.bufferLength, "xmlBufferLength");
        library.resolve(f.outputCreate, "xmlOutputBufferCreateBuffer");
        library.resolve(f.outputFlush, "xmlOutputBufferFlush");
        library.resolve(f.outputClose, "xmlOutputBufferClose");
        library.resolve(f.dumpNode, "htmlNodeDumpFormatOutput");
        if (!library.keep()) {
            qWarning().noquote() << library.error();
            return std::nullopt;
        }
        return f;
    }();
    return functions ? &*functions : nullptr;
}

bool sameName(const xmlChar *name, const char *wanted)
{
    return qstricmp(reinterpret_cast<const char *>(name), wanted) == 0;
}

// Depth first, in document order.
xmlNode *findFirst(xmlNode *node, const char *name)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && sameName(n->name, name))
            return n;
        if (xmlNode *found = findFirst(n->children, name))
            return found;
    }
    return nullptr;
}

QString nodeTextOf(const XmlFunctions &x, xmlNode *node)
{
    xmlChar *content = x.nodeContent(node);
    const QString text = content ? QString::fromUtf8(reinterpret_cast<const char *>(content)) : QString();
    (*x.free)(content);
    return text;
}

// No network access and no messages on the standard error for tags the HTML 4 parser does not know.
constexpr int kLegalHtmlParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

bool legalHtmlNamed(const xmlNode *node, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (sameName(node->name, name))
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
    const XmlFunctions *x = xml();
    if (html.isEmpty() || !x)
        return std::nullopt;
    // No network access and no messages on the standard error for the tags the HTML 4 parser does not
    // know (`main` among them: it still becomes an element).
    const std::unique_ptr<xmlDoc, decltype(x->freeDoc)> doc(
        x->readMemory(html.constData(), int(html.size()), nullptr, "UTF-8", kLegalHtmlParseOptions),
        x->freeDoc);
    if (!doc)
        return std::nullopt;
    xmlNode *main = findFirst(x->rootElement(doc.get()), "main");
    if (!main || nodeTextOf(*x, main).trimmed().isEmpty())
        return std::nullopt;
    const std::unique_ptr<xmlBuffer, decltype(x->bufferFree)> buffer(x->bufferCreate(), x->bufferFree);
    xmlOutputBuffer *out = x->outputCreate(buffer.get(), nullptr);
    if (!out)
        return std::nullopt;
    // Unformatted: the children exactly as they stand, with no line breaks added between blocks.
    for (xmlNode *child = main->children; child; child = child->next)
        x->dumpNode(out, doc.get(), child, nullptr, 0);
    x->outputFlush(out);
    const QString inner = QString::fromUtf8(reinterpret_cast<const char *>(x->bufferContent(buffer.get())),
                                            x->bufferLength(buffer.get()));
    x->outputClose(out);
    return inner;
}

QString legal_html::fragmentToText(const QString &html)
{
    const XmlFunctions *x = xml();
    if (html.trimmed().isEmpty() || !x)
        return QString();
    // Inside an explicit body the parser keeps leading text as it is; a bare fragment would have it wrapped
    // in an implied paragraph, adding line breaks the notice does not have.
    const QByteArray document =
        QByteArrayLiteral("<html><body>") + html.toUtf8() + QByteArrayLiteral("</body></html>");
    const std::unique_ptr<xmlDoc, decltype(x->freeDoc)> doc(
        x->readMemory(document.constData(), int(document.size()), nullptr, "UTF-8", kLegalHtmlParseOptions),
        x->freeDoc);
    if (!doc)
        return QString();
    xmlNode *root = x->rootElement(doc.get());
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
                if (xmlChar *alt = x->property(node, BAD_CAST "alt")) {
                    out += QString::fromUtf8(reinterpret_cast<const char *>(alt));
                    (*x->free)(alt);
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
