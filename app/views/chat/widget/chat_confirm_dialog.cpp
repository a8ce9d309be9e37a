#include "app/views/chat/widget/chat_confirm_dialog.h"

#include <utility>

ChatConfirmDialog::ChatConfirmDialog(const QString &title, const QString &content,
                                     std::function<void()> onConfirm, QWidget *parent)
    : ConfirmDialog(
          content,
          [this]() -> QCoro::Task<bool> {
              // The action may open the next page or dialog: this one is gone before it runs.
              std::function<void()> action = std::exchange(m_onConfirm, nullptr);
              dismiss();
              if (action)
                  action();
              co_return false;
          },
          parent),
      m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("ChatConfirmDialog"));
    setTitle(title);
}
