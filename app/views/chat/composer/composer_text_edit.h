#pragma once

#include <QPointer>
#include <QTextEdit>

#include <functional>

#include "app/views/chat/widget/ait_text_editing_controller.h"

class MentionHighlighter;

// The chat composer's text field: 1 to 10 lines growing with its text, text at 16 px, no hint, no frame.
// Offsets and lengths count UTF-16 units, as the document does.
//
// The field may have no caret at all: it has none until it first gets the focus or a click, and none again
// after `setComposerText` (a re-edit), until the user clicks into it; `selection()` is then invalid.
//
// With a mention controller bound (the group composer), the controller is the model: every edit of the
// user goes to it (text and cursor, as one value), its answer (a mention deleted whole, a caret moved out of
// a mention, a widened selection, an inserted span) comes back into the document and the cursor, and the
// mentions are drawn in their colour by a highlighter (formats of the layout, not of the document, so
// colouring is no edit). An input method's pre-edit text is not a change of the text.
class ComposerTextEdit : public QTextEdit {
    Q_OBJECT
public:
    using Selection = AitTextEditingController::Selection;
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 10;
    static constexpr int kFontPixelSize = 16;

    explicit ComposerTextEdit(QWidget *parent = nullptr);
    ~ComposerTextEdit() override;

    // Binds the group composer's controller (not owned; it outlives the field or is parented to it).
    void setMentionController(AitTextEditingController *controller);
    AitTextEditingController *mentionController() const { return m_controller; }

    QString text() const;
    bool hasCaret() const { return m_hasCaret; }
    // The cursor: base = anchor, extent = position; invalid ({-1, -1}) while the field has no caret.
    Selection selection() const;
    // Gives the field a caret (base, extent), as a click would.
    void setSelection(int base, int extent);

    // The whole text replaced; no caret until the user clicks in (the re-edit of a revoked message).
    void setComposerText(const QString &text);
    // Inserts at the caret (collapsed: insert, caret after; range: replace, caret after). Without a caret:
    // into an empty composer the text alone, caret after it; into a composer with text (after a re-edit)
    // at its end, caret after it. The focus is not touched.
    void insertTextAtCursor(const QString &text);
    // Empty, caret at 0, mentions gone.
    void clearComposer();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the text (typing, deleting, pasting, cutting, an input method's commit): the text
    // after the mention controller has handled the change. Changes made by the program do not count.
    void edited(const QString &text);
    // Any change of the text, by the user or the program.
    void composerTextChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void onContentsChange();
    void onCursorMoved();
    void onControllerChanged();
    // Tells the controller where the user's cursor is (when the field has a caret and it moved).
    void pushSelection();
    // Runs a change of the controller, then brings the field in line once; true when the text changed.
    bool handOver(const std::function<void()> &change);
    // Document text, cursor and mention colours made to match the controller; true when the text changed.
    bool syncFromController();
    // Replaces what differs between the document's text and `target`; true when anything did.
    bool replaceText(const QString &target);
    void placeCursor(Selection at);
    void setHasCaret(bool hasCaret);
    Selection cursorSelection() const;
    int lineCount() const;
    void updateHeight();

    QPointer<AitTextEditingController> m_controller;
    MentionHighlighter *m_highlighter = nullptr;
    bool m_hasCaret = false;
    bool m_syncing = false;
    // A change of the controller started by the field is running; its announcements wait for its end.
    bool m_handingOver = false;
    bool m_updatingHeight = false;
    // The text as last seen: a change notice that leaves it (formats, a pre-edit) is no edit.
    QString m_knownText;
    int m_lines = 1;
    int m_hintHeight = 0;
};
