#pragma once

#include <QString>
#include <QStringList>

// The program's arguments as the app receives them: read from argv before QApplication removes the options
// it understands, without the program path, each decoded as UTF-8.
namespace command_line {

// One argument; bytes that are not valid UTF-8 give an empty string in its place. Null gives empty.
QString argumentFromUtf8(const char *bytes);

QStringList GetCommandLineArguments(int argc, const char *const *argv);

} // namespace command_line
