#pragma once

#include <QPlainTextEdit>
#include <QString>

#include "app/dynamics/utils/text_editing_value.h"

// The editable field of marked-up text used by the comment composer. The raw text (markup included) is
// the model, read and written as a TextEditingValue; insertText puts text at the caret as the emoji panel
// and the mention tool do.
//
// For now tokens are edited as the raw text they are (a mention shows its JSON object); drawing each token
// as a single unit is still to come. The field holds plain text only: pasted rich text arrives as its text.
class SpecialTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SpecialTextField(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text and puts the caret at its end; no textEdited.
    void setText(const QString &raw);
    TextEditingValue value() const;
    void setValue(const TextEditingValue &value);
    // The selection replaced by `text` (comment_util::insertText), the caret after it; emits textEdited.
    void insertText(const QString &text);

    void setHint(const QString &hint) { setPlaceholderText(hint); }
    // The app's text size (10 to 20) with the user's font offset.
    void setFontSize(int size);
    // The field grows with its lines from `minLines` to `maxLines`, then scrolls.
    void setLines(int minLines, int maxLines);
    int visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The text changed by the user (typing, pasting, insertText); not by setText or setValue.
    void textEdited(const QString &raw);
    // A mouse press inside the field.
    void pressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    int heightForLines(int lines) const;

    int m_minLines = 1;
    int m_maxLines = 1;
    bool m_settingText = false;
};
