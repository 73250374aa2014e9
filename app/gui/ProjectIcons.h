#pragma once

#include <QIcon>

// The project's own pictures, drawn as SVG and compiled into the program.
QIcon ProgramIcon();
QIcon AddScriptIcon();     // right-pointing triangle
QIcon RemoveScriptIcon();  // left-pointing triangle
QIcon FileWrittenIcon();   // a file's row when its output was written
QIcon FileFailedIcon();    // a file's row when it produced nothing
