#include <QLabel>

#include "engine/app_entry.h"

extern "C" Q_DECL_EXPORT QWidget *telvi_app_main(const EngineEntryContext *context)
{
    Q_UNUSED(context);
    return new QLabel(QStringLiteral("Telvi"));
}
