#pragma once

class CommentComposer;
class CommentEngine;
class QWidget;
struct NavigatorDialogOptions;

// The composer of an item's comments as a bottom sheet over a dimmed barrier: the pagers open it from
// their comment prompt, the post pages whenever their engine asks for it.
class CommentComposerSheet {
public:
    CommentComposerSheet() = delete;

    // Switches the emoji panel off and shows the engine's composer over `context`.
    static CommentComposer *open(CommentEngine *engine, QWidget *context);
    // Shows the engine's composer over `context` as `options` place it; it closes when the engine has sent.
    // With one already open for the engine, that one is given back.
    static CommentComposer *show(CommentEngine *engine, QWidget *context,
                                 const NavigatorDialogOptions &options);
    // The composer open for the engine, if any.
    static CommentComposer *current(CommentEngine *engine);
};
