/*
 * Builds the two desktop dialog callbacks; the file one derives its name filter from the format
 * table each time it opens, so the patterns follow that table.
 */
#include "app/gui/SourceDialogs.h"

#include <QFileDialog>

#include "formats/FormatTable.h"

namespace {

QString ImageFileFilter()
{
    QStringList patterns;
    for (const ImageFormat& format : ImageFormats())
        for (const char* extension : format.extensions)
            if (extension) {
                // File dialogs match names case-sensitively here; cameras write "IMG.JPG".
                const QString pattern = QStringLiteral("*.") + QLatin1String(extension);
                // Both cases go in: "jpg" gives "*.jpg *.JPG". A mixed "IMG.Jpg" matches neither
                // and shows only under All files.
                patterns.append({pattern, pattern.toUpper()});
            }
    return QStringLiteral("Images (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

SourceDialogs DesktopSourceDialogs()
{
    SourceDialogs dialogs;
    dialogs.chooseFiles = [](QWidget* parent, const QString& folder) {
        return QFileDialog::getOpenFileNames(parent, QStringLiteral("Add Files"), folder, ImageFileFilter());
    };
    dialogs.chooseFolder = [](QWidget* parent, const QString& folder) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Add Folder"), folder);
    };
    return dialogs;
}
