#pragma once

#include <QIcon>
#include <QString>

// The picture in the image file at `path`, read by the format table's own
// readers (so every format the program writes shows), scaled to fit a
// `side` x `side` square with its aspect ratio kept and centred in it; the
// rest of the square is clear. Null when the file cannot be read.
QIcon ThumbnailIcon(const QString& path, int side);

// A clear `side` x `side` square: the icon of a row whose file is not done
// yet, so that its name lines up with those of rows that have a thumbnail.
QIcon ClearIconBox(int side);
