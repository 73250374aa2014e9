#pragma once

#include <QDialog>

class QKeyEvent;

// Help > About: the program icon, name, version and build date, and the
// libraries in use with their versions. Its Close button (also pressed by
// Enter, or by Space while it has the focus) and the window's close button
// end it; Escape is ignored.
class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
