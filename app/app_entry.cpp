#include <QWidget>

#include "app/main.h"
#include "engine/app_entry.h"

// The one symbol the host resolves in data/app.so.
extern "C" Q_DECL_EXPORT QWidget *telvi_app_main(const EngineEntryContext *context)
{
    return app_main::main(context);
}
