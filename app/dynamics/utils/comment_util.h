#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

#include "app/dynamics/utils/text_editing_value.h"

// Helpers shared by the comment and post editors and the notes records.
namespace comment_util {

// The selection of `value` (start and end raised to 0, taken in order, kept inside the text) replaced by
// `text`, the caret right after it, no composing range. The emoji panels and the "@" and "#" tools insert
// through here.
TextEditingValue insertText(const QString &text, const TextEditingValue &value);

// Asks the platform's input method to show or to hide its on-screen keyboard; the focus stays where it is.
void showKeyboard();
void closeKeyboardButKeepFocus();

// Epoch milliseconds of a date-time text ("2024-05-03 14:07:00", ISO 8601 with "T", a fraction or a zone;
// local time when it names no zone). None for no text or one that does not parse: the caller cannot show
// such a record.
std::optional<qint64> dateStringToTimestamp(const std::optional<QString> &text);

// Local wall-clock text of an epoch moment: "year-MM-dd HH:mm:ss", the year without padding.
QString timestampToDateString(qint64 ms);

// Whether `text` begins with "http://" or "https://" (case-sensitive).
bool isUrl(const QString &text);

} // namespace comment_util
