#include "app/views/legal/legal_html.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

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

} // namespace

std::optional<QString> legal_html::firstMainInnerHtml(const QByteArray &html)
{
    if (html.isEmpty())
        return std::nullopt;
    // No network access and no messages on the standard error for the tags the HTML 4 parser does not
    // know (`main` among them: it still becomes an element).
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(html.constData(), int(html.size()), nullptr, "UTF-8", options));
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
