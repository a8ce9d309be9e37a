#pragma once

class CommentComposer;
class CommentEngine;
class QWidget;

// The composer of a pager's comments as a bottom sheet over a dimmed barrier.
class CommentComposerSheet {
public:
    CommentComposerSheet() = delete;

    // Switches the emoji panel off and shows the engine's composer over `context`; it closes when the
    // engine has sent. With one already open for the engine, that one is given back.
    static CommentComposer *open(CommentEngine *engine, QWidget *context);
    // The composer open for the engine, if any.
    static CommentComposer *current(CommentEngine *engine);
};
