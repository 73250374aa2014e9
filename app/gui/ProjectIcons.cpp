#include "app/gui/ProjectIcons.h"

#include <QString>

// The resources live in a static library, whose initialiser the linker drops
// unless something calls it; it must be named outside any namespace.
static void RegisterIconResources() { Q_INIT_RESOURCE(PlavenorIcons); }

namespace {

QIcon LoadIcon(const char* name)
{
    static const bool registered = (RegisterIconResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/icons/") + QLatin1String(name));
}

} // namespace

QIcon ProgramIcon() { return LoadIcon("plavenor.svg"); }
QIcon AddScriptIcon() { return LoadIcon("arrow-right.svg"); }
QIcon RemoveScriptIcon() { return LoadIcon("arrow-left.svg"); }
QIcon FileWrittenIcon() { return LoadIcon("file-written.svg"); }
QIcon FileFailedIcon() { return LoadIcon("file-failed.svg"); }
