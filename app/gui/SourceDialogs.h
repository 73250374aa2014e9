#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class QWidget;

// What File > Add Files... and Add Folder... ask the user, each starting in
// `folder`. The window uses the desktop's file dialogs; tests answer in their
// place.
struct SourceDialogs {
    // The files chosen; empty when cancelled.
    std::function<QStringList(QWidget* parent, const QString& folder)> chooseFiles;
    // The folder chosen; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& folder)> chooseFolder;
};

// The desktop's file dialogs, offering the image files the format table reads
// (and any file, since content decides).
SourceDialogs DesktopSourceDialogs();
