#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>

#include "app/dynamics/utils/markup_span.h"
#include "app/dynamics/widgets/text_selection_delegate.h"

// The one editable field of marked-up text (the post editors' body, the comment composer). The raw text is
// the model, kept as a TextEditingValue in raw offsets; the document shows each decoded token as one segment
// of its shown text in its colour. The caret never stops inside such a segment, a selection reaching into one
// takes it whole, and Backspace or Delete next to one removes it whole. Copy and cut give the plain form
// (@name, #name); paste inserts plain text only; an input method's pre-edit text is no change of the text.
// A token that does not decode is edited as the characters it shows.
class SpecialTextField : public QPlainTextEdit, public TextSelectionDelegate {
    Q_OBJECT
public:
    explicit SpecialTextField(QWidget *parent = nullptr);
    ~SpecialTextField() override;

    // The raw text.
    QString text() const { return m_value.text; }
    // Replaces the whole text (not a user edit); the caret goes to its end.
    void setText(const QString &raw);
    // Inserts at the caret, replacing the selection (comment_util::insertText); the caret after it.
    void insertText(const QString &text);
    // What the user sees.
    QString shownText() const;
    // The raw text with the selection (base, extent) in raw offsets.
    TextEditingValue value() const { return m_value; }
    // Replaces text and selection (not a user edit); selection ends inside a token move out of it.
    void setValue(const TextEditingValue &value);

    void setHint(const QString &hint) { setPlaceholderText(hint); }
    void setHintText(const QString &hint) { setHint(hint); }
    // One of the app's text sizes (10 to 20), with the user's font offset.
    void setFontSize(int size);
    int fontSize() const { return m_fontSize; }
    // The field is as high as its text between these line counts, then it scrolls.
    void setMinLines(int lines);
    void setMaxLines(int lines);
    void setLines(int minLines, int maxLines);
    int minLines() const { return m_minLines; }
    int maxLines() const { return m_maxLines; }
    // The lines the field shows now (its text's lines between the two bounds).
    int visibleLines() const;
    // The most characters the user can see in the field (a token counts its shown text); 0: no limit.
    void setMaxLength(int length);
    int maxLength() const { return m_maxLength; }

    // Raw offsets; ends inside a token move out of it so the token is taken whole.
    void setSelection(int rawBase, int rawExtent);

    TextEditingValue textEditingValue() const override { return m_value; }
    void userUpdateTextEditingValue(const TextEditingValue &value) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the text (typing, deleting, pasting, cutting, an input method's commit, insertText).
    void textEdited(const QString &raw);
    // Any change of the text, by the user or the program.
    void changed(const QString &raw);
    void focusChanged(bool focused);
    // A mouse press inside the field.
    void pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // A run of the shown text and the raw text it stands for.
    struct Segment {
        int rawStart = 0;
        int rawLength = 0;
        int shownStart = 0;
        int shownLength = 0;
        bool atomic = false;
        QColor color;
    };
    enum class Snap { start, end, nearest };

    void rebuildSegments();
    int segmentOfShown(int shown) const;
    int shownToRaw(int shown, Snap snap) const;
    int rawToShown(int raw) const;
    // The raw offset moved out of an atomic segment.
    int snapRaw(int raw, Snap snap) const;

    void onContentsChange(int position, int removed, int added);
    void onCursorMoved();
    // Document, colours and cursor made to match m_value.
    void syncDocument();
    void applyValue(const TextEditingValue &value, bool byUser);
    void updateHeight();
    int textLines() const;

    TextEditingValue m_value{QString(), 0, 0};
    QList<Segment> m_segments;
    QString m_shown;
    int m_fontSize = 16;
    int m_minLines = 1;
    int m_maxLines = 5;
    int m_maxLength = 0;
    int m_lastShownPosition = 0;
    bool m_syncing = false;
};
