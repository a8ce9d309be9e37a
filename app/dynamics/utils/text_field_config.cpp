/*
 * Reduces mention, reply and topic tokens to readable names by pattern matching, without decoding
 * their JSON.
 */
#include "app/dynamics/utils/text_field_config.h"

#include <QRegularExpression>

namespace text_field_config {

QString parseSpecialText(const QString &text)
{
    static const QRegularExpression mention(QStringLiteral(R"re(@\{"name":"(.+?)","userId":"\d+"\})re"));
    static const QRegularExpression reply(
        QStringLiteral(u"\u27EC\\{\"userId\":\"\\d+\",\"name\":\"(.+?)\"\\}\u27ED"));
    static const QRegularExpression topic(
        QStringLiteral(R"re(#\{"name":"([^"]+)","id":"[^"]+","type":"[^"]+"\})re"));
    QString out = text;
    // Removed first, because one inside a token could keep its pattern from matching.
    // @{"name":"Li","userId":"7"} becomes @Li; with its keys swapped it stays as written.
    out.remove(QChar(0x200B));
    out.replace(mention, QStringLiteral("@\\1"));
    out.replace(reply, QStringLiteral("\\1"));
    out.replace(topic, QStringLiteral("#\\1"));
    return out;
}

} // namespace text_field_config
