/*
 * Decodes each argv entry after the first on its own, so a malformed one keeps its place in the
 * list and leaves the others intact.
 */
#include "runner/platform/command_line.h"

#include <QStringDecoder>

namespace command_line {

QString argumentFromUtf8(const char *bytes)
{
    if (bytes == nullptr)
        return QString();
    // Stateless makes a sequence cut off at the end an error instead of input awaiting more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes));
    if (decoder.hasError())
        return QString();
    return text;
}

QStringList GetCommandLineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    if (argv == nullptr)
        return arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(argumentFromUtf8(argv[i]));
    return arguments;
}

} // namespace command_line
