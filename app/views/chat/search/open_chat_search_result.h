#pragma once

#include <QCoro/QCoroTask>

class QWidget;
struct SearchChatHistoryEntity;
struct SessionEntity;

// Opens the conversation of a search hit at the hit's message (the entity's fp) from `context`.
//
// Only one-to-one (0) and group (2) conversations open. Inside the desktop shell the conversation goes to
// the messages pane and the task completes at once. Elsewhere the chat is pushed (sliding in) on the
// nearest navigator and the task completes after it was closed: the message list and history window that
// the conversation had before are saved first and put back once the page is off the screen, and, while
// `context` still exists, ChatVM's previous open conversation is made current again (with its block
// flags, or its group state, refreshed).
QCoro::Task<void> openChatSearchResult(QWidget *context, SessionEntity entity);

// The conversation a single hit opens: its chat type, id (dataId) and fp, named after the conversation
// list's entry, else the cached group (chat types other than 0), else the cached friend; not deleted.
SessionEntity searchHitSession(const SearchChatHistoryEntity &hit);
