#pragma once

class QString;
class QWidget;

// The field-like box that opens a comment composer: a rounded grey box with the hint "爱评论的人运气都不差"
// and the composer's tool marks (at sign, emoji face, picture) as decoration. The marks and the hint let
// mouse events through, so the box itself takes every tap.
QWidget *makeCommentEntryBox(const QString &objectName, QWidget *parent);
