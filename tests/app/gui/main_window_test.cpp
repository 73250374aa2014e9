/*
 * Drives a real CMainWindow through Qt Test, by clicks, keys, menu commands and drops, and checks
 * what its controls show and which files appear on disk. For each test and data row init() makes a
 * temporary working directory with sources and scripts and opens a window in it; cleanup() closes
 * the window before it takes the directory away. Conversions go on while events are handled, so
 * tests wait with the QTRY macros after a drop. Where the moment of an action matters, a named
 * pipe holds the job inside one file until the test writes to it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "app/LibraryVersions.h"
#include "app/gui/AboutDialog.h"
#include "app/gui/ControlIds.h"
#include "app/gui/ControlTable.h"
#include "app/gui/DialogUnits.h"
#include "app/gui/MainWindow.h"
#include "app/gui/SourceDialogs.h"
#include "formats/Bmp.h"
#include "formats/Jpeg.h"

using namespace ControlId;

namespace {

using IntList = QList<int>;

// What a control shows: the text of labels, buttons, edits and group boxes,
// the position of sliders and bars, the entries of lists joined by '|'.
QString DisplayedText(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    if (auto* slider = qobject_cast<const QSlider*>(widget))
        return QString::number(slider->value());
    if (auto* bar = qobject_cast<const QProgressBar*>(widget))
        return QString::number(bar->value());
    // Reached by lists, trees and widgets of other kinds; the last give an empty string. Only a
    // tree's top-level rows are read, so the reason lines that hang below failed files do not show
    // up in comparisons with the list of sources.
    QStringList entries;
    if (auto* list = qobject_cast<const QListWidget*>(widget))
        for (int row = 0; row < list->count(); ++row)
            entries.append(list->item(row)->text());
    if (auto* tree = qobject_cast<const QTreeWidget*>(widget))
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            entries.append(tree->topLevelItem(row)->text(0));
    return entries.join(QLatin1Char('|'));
}

// -1 for controls that cannot be checked.
int CheckState(const QWidget* widget)
{
    auto* button = qobject_cast<const QAbstractButton*>(widget);
    // 1 or 0 for a checkable button, so the states can be added up, as formatButtons() does to
    // count the chosen formats.
    return button && button->isCheckable() ? int(button->isChecked()) : -1;
}

QStringList ListEntries(const QListWidget* list)
{
    QStringList entries;
    for (int row = 0; row < list->count(); ++row)
        entries.append(list->item(row)->text());
    return entries;
}

// The caller owns the result and must keep it until the drag is over, because the events sent in
// DragAndDrop() only point to it.
std::unique_ptr<QMimeData> FileUrls(const QStringList& paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// A file manager's drag: enter, then drop where the enter was accepted.
// Returns whether the drop was taken.
bool DragAndDrop(QWidget* target, const QMimeData* mime)
{
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the drag, and no drop is sent. The case of a drop without an accepted
    // enter is made by hand in dropConvertsFilesInOrder().
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The temporary that holds the URLs lives until the end of the full expression, so the pointer
// stays valid for the whole call.
bool DragAndDropFiles(QWidget* target, const QStringList& paths) { return DragAndDrop(target, FileUrls(paths).get()); }

void WriteBmp(const QString& path, std::uint32_t width, std::uint32_t height)
{
    // Widening the first factor makes the whole product a size_t instead of a 32-bit number.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7);
    // In a helper, a failed QVERIFY marks the test as failed and returns from the helper only; the
    // calling test goes on to its next line.
    QVERIFY(SaveBMP(QFile::encodeName(path).toStdString(), width, height, 24, pixels.data()));
}

// One colour throughout, so that a pixel of the scaled thumbnail or row icon can be compared with
// the source colour exactly.
void WriteSolidBmp(const QString& path, std::uint32_t width, std::uint32_t height, QColor colour)
{
    std::vector<std::uint8_t> pixels;
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        pixels.insert(pixels.end(), {std::uint8_t(colour.red()), std::uint8_t(colour.green()),
                                     std::uint8_t(colour.blue())});
    QVERIFY(SaveBMP(QFile::encodeName(path).toStdString(), width, height, 24, pixels.data()));
}

// Stands in for the desktop: records the file URLs the window asks it to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name through the meta-object, so Open has to stay a slot. The
    // destructor takes the handler out again; otherwise later requests would be sent to an object
    // that is gone.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

// Feeds a named pipe: writes a few bytes to the reader that has it open now
// (`firstWriter`), then to any later reader, until destroyed.
class PipeServer {
public:
    // Takes over the descriptor `firstWriter`: the thread writes to it and closes it, so the
    // caller must not use it afterwards. The thread starts while the members are being
    // initialised.
    PipeServer(QByteArray pipePath, int firstWriter)
        : path(std::move(pipePath)), thread([this, firstWriter] { Serve(firstWriter); })
    {
    }
    ~PipeServer()
    {
        // The loop looks at the flag once a round, so the join waits for little more than one
        // sleep.
        done.store(true);
        thread.join();
    }
    // The thread holds a pointer to this object, so a copy could not share it.
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

private:
    void Serve(int fd)
    {
        // Each round serves at most one reader: write, close so that the reader sees the end of
        // the data, pause, then try for the next one.
        while (!done.load()) {
            if (fd >= 0) {
                (void)!write(fd, "text", 4);
                close(fd);
            }
            // The pause gives the reader time to meet the end of the data before the pipe has a
            // writer again.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // With O_NONBLOCK, opening a pipe for writing fails at once while nobody reads it. The
            // loop then polls on instead of hanging in open(), and so can still notice that it is
            // to end.
            fd = open(path.constData(), O_WRONLY | O_NONBLOCK);
        }
        // The last open may have succeeded just before the flag was seen.
        if (fd >= 0)
            close(fd);
    }

    QByteArray path;
    std::atomic<bool> done{false};
    // Must stay the last member: members are initialised in the order declared, and the thread
    // uses the path and the flag from its first moment.
    std::thread thread;
};

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase() once and init() and
// cleanup() around each test and each of its data rows. A slot ending in _data fills the table for
// the test it is named after. It runs before init(), so rows cannot use the window.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlTable_data();
    void controlTable();
    void windowFrame();
    void textsFitTheirControls();
    void largerFontGivesLargerWindow();
    void formatButtons_data();
    void formatButtons();
    void sizingModes_data();
    void sizingModes();
    void sharpenAndBlur_data();
    void sharpenAndBlur();
    void addScripts_data();
    void addScripts();
    void removeScripts_data();
    void removeScripts();
    void qualityLabel_data();
    void qualityLabel();
    void settingsSnapshot_data();
    void settingsSnapshot();
    void enterAndEscapeDoNothing_data();
    void enterAndEscapeDoNothing();
    void dropConvertsFilesInOrder();
    void dropShowsWhyAFileWasNotConverted();
    void dropOfNonLocalUrlsIsRefused();
    void dropOfFolderAddsItsImagesRecursively();
    void dropOfCameraRawFolderConvertsItsFiles();
    void outputFolderFromFileMenu();
    void finishedRowsShowTheirThumbnailAndOpenIt();
    void installedScriptsWithoutLocalFolder();
    void closingDuringJobStopsAfterCurrentFile_data();
    void closingDuringJobStopsAfterCurrentFile();
    void addFilesFromFileMenu();
    void addFolderFromFileMenu();
    void quitFromFileMenu();
    void skipThumbnailsAlreadyMadeFromFileMenu();
    void severalSizesFromFileMenu();
    void stopEndsJobAfterCurrentFile_data();
    void stopEndsJobAfterCurrentFile();
    void writtenWithWarningsShowsTheMessages();
    void damagedJpegIsWrittenWithWarnings();
    void outputFolderThatCannotBeMade();
    void aboutFromHelpMenu();
    void aboutBoxKeys_data();
    void aboutBoxKeys();
    void aboutBoxCloseButton();

private:
    // The window shows this folder's "scripts" entries; created per test.
    std::unique_ptr<QTemporaryDir> workDirectory;
    // Where the process was before init(), so that cleanup() can go back there.
    QString previousDirectory;
    std::unique_ptr<CMainWindow> window;

    void MakeWindow();
    // Clicks as a user would: on a disabled button nothing happens, and several data rows depend
    // on that.
    void Click(int number);
    void ClickAll(const IntList& numbers);
    // Selects `name` in the available list ("" selects nothing), then clicks
    // the add arrow.
    void AddScriptNamed(const QString& name);
    // Drops `paths` and waits for the job to end.
    void DropAndWait(const QStringList& paths);
    // Gives the path only; the test has to create the file.
    QString SourcePath(const QString& name) const { return workDirectory->filePath(QStringLiteral("sources/") + name); }
    // Writes scripts/`name`, then opens a new window so that it is offered.
    void WriteScriptAndReopen(const QString& name, const QByteArray& text);
    // Null when the window has no action of that number. Several tests check this before they use
    // the result.
    QAction* Command(int number) const { return window->findChild<QAction*>(ControlObjectName(number)); }
    // Read from the tooltip, because the label itself may show the text shortened to fit its
    // width.
    QString JobLineText() const { return window->ControlAs<QLabel>(JobLine)->toolTip(); }
};

// Many tests close their only window. Without this setting Qt would take that as a request to quit
// the application in the middle of the run.
void MainWindowTest::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

void MainWindowTest::init()
{
    // The order below matters: the directory has to be current and its scripts folder filled
    // before MakeWindow(), since the window offers the scripts it finds there and takes the
    // current directory as its output folder.
    workDirectory = std::make_unique<QTemporaryDir>();
    QVERIFY(workDirectory->isValid());
    previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDirectory->path()));
    QDir work(workDirectory->path());
    QVERIFY(work.mkpath(QStringLiteral("sources")));
    // Unsorted on disk on purpose; a folder is offered too, a .txt is not.
    QVERIFY(work.mkpath(QStringLiteral("scripts/sub")));
    // Empty files will do here: only their names are listed. The capital in Alpha.lua shows that
    // case does not decide the sorting, as a plain byte order would also put it first but the list
    // is compared as a whole.
    for (const char* name : {"zeta.lua", "beta.lua", "Alpha.lua", "notes.txt"}) {
        QFile script(work.filePath(QStringLiteral("scripts/") + QLatin1String(name)));
        QVERIFY(script.open(QIODevice::WriteOnly));
    }
    MakeWindow();
}

void MainWindowTest::cleanup()
{
    // The window goes first, while its directory still exists. The process then leaves the
    // directory before it is removed. Qt Test calls this after a failed test too, so the next one
    // starts clean.
    window.reset();
    QDir::setCurrent(previousDirectory);
    workDirectory.reset();
}

void MainWindowTest::MakeWindow()
{
    // When a test calls this again, the new window is built while the old one still exists; the
    // old one is destroyed by the assignment. Choices made in it are gone, and pointers to its
    // controls or actions must not be used afterwards.
    window = std::make_unique<CMainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Shortcuts reach the active window only.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void MainWindowTest::Click(int number)
{
    auto* button = window->ControlAs<QAbstractButton>(number);
    // Returns before a null button is used.
    QVERIFY2(button, qPrintable(QStringLiteral("no button %1").arg(number)));
    button->click();
}

void MainWindowTest::ClickAll(const IntList& numbers)
{
    for (int number : numbers)
        Click(number);
}

void MainWindowTest::AddScriptNamed(const QString& name)
{
    auto* available = window->ControlAs<QListWidget>(AvailableScripts);
    // Removes what an earlier call left selected, so that one click adds just the script named.
    available->clearSelection();
    if (!name.isEmpty()) {
        const QList<QListWidgetItem*> found = available->findItems(name, Qt::MatchExactly);
        // Also keeps first() from being called on an empty list when the name is not offered.
        QCOMPARE(found.size(), 1);
        found.first()->setSelected(true);
    }
    Click(AddScript);
}

void MainWindowTest::WriteScriptAndReopen(const QString& name, const QByteArray& text)
{
    // Call this before making any choices in the window, because the one opened at the end starts
    // from its defaults.
    QFile script(workDirectory->filePath(QStringLiteral("scripts/") + name));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(text);
    // Closing writes the buffered text out, so the script is whole when a job comes to read it.
    script.close();
    MakeWindow();
}

void MainWindowTest::DropAndWait(const QStringList& paths)
{
    // The wait below means something only if the job has begun when the drop returns;
    // dropConvertsFilesInOrder() checks that it has. Thirty seconds is a limit for a stuck job,
    // not a pause: the wait ends as soon as the window is idle.
    QVERIFY(DragAndDropFiles(window.get(), paths));
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsConverting(), 30000);
}

void MainWindowTest::controlTable_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("checked"); // -1: not checkable
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("tabStop");
    QTest::addColumn<QRect>("dialogUnits");

    // The rectangle is in dialog units, not pixels; controlTable() converts it with the font of
    // the window it finds.
    struct Row {
        int number;
        const char* className;
        const char* text;
        int checked;
        bool enabled;
        bool tabStop;
        QRect rect;
    };
    // The table describes a window nobody has touched: JPG and Auto Fit chosen, Force RGBA
    // disabled because JPG has no use for it, Stop disabled because no job runs. The slider stands
    // at 15 and the label beside it at 75, five for each position. Unnumbered rows are looked up
    // by class and text, so two of them must not share both.
    const Row rows[] = {
        {Unnumbered, "QLabel", "Drag and drop files on this dialog to convert them.", -1, true, false, {7, 7, 162, 8}},
        {Unnumbered, "QGroupBox", "Output File Format", -1, true, false, {7, 23, 102, 57}},
        {FormatJpg, "QRadioButton", "JPG", 1, true, false, {16, 35, 28, 10}},
        {FormatPng, "QRadioButton", "PNG", 0, true, false, {46, 35, 29, 10}},
        {FormatTif, "QRadioButton", "TIF", 0, true, false, {76, 35, 29, 10}},
        {FormatBmp, "QRadioButton", "BMP", 0, true, false, {16, 49, 29, 10}},
        {FormatTga, "QRadioButton", "TGA", 0, true, false, {45, 49, 29, 10}},
        {FormatWebp, "QRadioButton", "WebP", 0, true, false, {75, 49, 29, 10}},
        {FormatAvif, "QRadioButton", "AVIF", 0, true, false, {16, 63, 29, 10}},
        {Unnumbered, "QGroupBox", "Output Options:", -1, true, false, {113, 23, 140, 57}},
        {QualityLabel, "QLabel", "Quality:", -1, true, false, {121, 36, 26, 8}},
        {QualitySlider, "QSlider", "15", -1, true, true, {150, 33, 76, 15}},
        {QualityValue, "QLabel", "75", -1, true, false, {227, 36, 12, 8}},
        {ForceRgba, "QCheckBox", "Force RGBA", 0, false, true, {121, 52, 94, 10}},
        {Unnumbered, "QGroupBox", "Resolution", -1, true, false, {7, 82, 246, 57}},
        {Unnumbered, "QLabel", "Width:", -1, true, false, {15, 96, 22, 8}},
        {WidthEdit, "QLineEdit", "100", -1, true, true, {55, 95, 40, 12}},
        {WidthAuto, "QCheckBox", "Auto (keep aspect ratio)", 0, true, true, {105, 96, 94, 10}},
        {Unnumbered, "QLabel", "Height:", -1, true, false, {15, 111, 24, 8}},
        {HeightEdit, "QLineEdit", "75", -1, true, true, {55, 109, 40, 12}},
        {HeightAuto, "QCheckBox", "Auto (keep aspect ratio)", 0, true, true, {105, 110, 94, 10}},
        {Stretch, "QCheckBox", "Stretch", 0, true, true, {15, 124, 41, 10}},
        {AutoFit, "QCheckBox", "Auto Fit", 1, true, true, {105, 124, 41, 10}},
        {AutoCrop, "QCheckBox", "Auto Crop", 0, true, true, {200, 124, 45, 10}},
        {Unnumbered, "QGroupBox", "Filters", -1, true, false, {7, 143, 246, 60}},
        {Sharpen, "QCheckBox", "Sharpen", 0, true, true, {15, 156, 43, 10}},
        {Blur, "QCheckBox", "Blur", 0, true, true, {15, 172, 28, 10}},
        {AvailableScripts, "QListWidget", "Alpha.lua|beta.lua|sub|zeta.lua", -1, true, true, {72, 151, 73, 48}},
        {AddScript, "QPushButton", "", -1, true, true, {147, 151, 18, 16}},
        {RemoveScript, "QPushButton", "", -1, true, true, {147, 183, 18, 16}},
        {ChosenScripts, "QListWidget", "", -1, true, true, {167, 151, 73, 48}},
        {Unnumbered, "QGroupBox", "Files", -1, true, false, {7, 207, 246, 130}},
        {Unnumbered, "QLabel", "Num Files:", -1, true, false, {14, 218, 34, 8}},
        {FileCount, "QLabel", "0", -1, true, false, {53, 218, 8, 8}},
        {StopButton, "QPushButton", "Stop", -1, false, true, {193, 214, 50, 13}},
        {FileList, "QTreeWidget", "", -1, true, true, {14, 229, 229, 69}},
        {FilesProgress, "QProgressBar", "0", -1, true, false, {14, 302, 229, 9}},
        {FileProgress, "QProgressBar", "0", -1, true, false, {14, 313, 229, 9}},
        {JobLine, "QLabel", "", -1, true, false, {14, 325, 229, 8}},
    };
    for (const Row& row : rows) {
        // The number alone would not tell the unnumbered rows apart, so the start of the text is
        // added to the row's name.
        const QString name = QStringLiteral("%1 %2").arg(row.number).arg(QLatin1String(row.text).left(24));
        QTest::newRow(qPrintable(name)) << row.number << QString::fromLatin1(row.className)
                                        << QString::fromLatin1(row.text) << row.checked << row.enabled
                                        << row.tabStop << row.rect;
    }
}

void MainWindowTest::controlTable()
{
    QFETCH(int, number);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(int, checked);
    QFETCH(bool, enabled);
    QFETCH(bool, tabStop);
    QFETCH(QRect, dialogUnits);

    QWidget* widget = nullptr;
    if (number == Unnumbered) {
        // Searches the whole window, as these controls have no number to ask for. A row that
        // matches nothing leaves the pointer null and fails at the check below.
        for (QWidget* child : window->findChildren<QWidget*>())
            if (className == QLatin1String(child->metaObject()->className()) && DisplayedText(child) == text)
                widget = child;
    } else {
        widget = window->Control(number);
    }
    QVERIFY(widget);
    // Compared by exact class name, so a control replaced by one of a derived class with its own
    // meta-object would be noticed.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(DisplayedText(widget), text);
    QCOMPARE(CheckState(widget), checked);
    QCOMPARE(widget->isEnabled(), enabled);
    // Asks whether Tab can reach the control. Clicking may still give focus to one that is no tab
    // stop.
    QCOMPARE(bool(widget->focusPolicy() & Qt::TabFocus), tabStop);

    // Placed by the window font's dialog units; a text control may only be
    // wider than its row, and then exactly as wide as its text needs.
    const CDialogUnits units(window->font());
    const QRect expected = units.ToPixels(DialogRect{dialogUnits.x(), dialogUnits.y(), dialogUnits.width(),
                                                     dialogUnits.height()});
    // Measured from the central widget, so the result does not depend on which widget is the
    // control's direct parent.
    const QRect actual(widget->mapTo(window->centralWidget(), QPoint(0, 0)), widget->size());
    QCOMPARE(actual.topLeft(), expected.topLeft());
    QCOMPARE(actual.height(), expected.height());
    QVERIFY2(actual.width() == expected.width() ||
                 (actual.width() > expected.width() && actual.width() == widget->sizeHint().width()),
             qPrintable(QStringLiteral("width %1, table %2").arg(actual.width()).arg(expected.width())));
}

void MainWindowTest::windowFrame()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Plavenor"));
    QVERIFY(!window->windowIcon().pixmap(32, 32).isNull());
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal limits mean that the window cannot be resized.
    QCOMPARE(window->minimumSize(), window->maximumSize());

    const CDialogUnits units(window->font());
    QCOMPARE(window->centralWidget()->size(), units.ToPixels(MainWindowWidthUnits, MainWindowHeightUnits));
    QVERIFY(window->acceptDrops());

    const QRect screenArea = window->screen()->availableGeometry();
    // Centred before the frame is known, so within the frame's width.
    const QPoint offCentre = window->frameGeometry().center() - screenArea.center();
    // What the frame adds on each axis. The two extra pixels allowed below cover rounding in the
    // halves, and are the whole allowance where no frame is drawn.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    QVERIFY2(offCentre.manhattanLength() <= frame.width() + frame.height() + 2,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    const QList<QAction*> menus = window->menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("File"));
    QCOMPARE(menus[1]->text(), QStringLiteral("Help"));
    QVERIFY(menus[0]->menu() && menus[1]->menu());
    // Each menu's items in order: number (0 for a separator), text, shortcut.
    struct MenuItem {
        int number;
        const char* text;
        QKeySequence shortcut;
    };
    const std::vector<MenuItem> fileItems{
        {AddFilesCommand, "Add Files\u2026", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {AddFolderCommand, "Add Folder\u2026", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {0, "", {}},
        {OutputFolderCommand, "Output Folder\u2026", {}},
        {OpenOutputFolderCommand, "Open Output Folder", {}},
        {SizesCommand, "Sizes\u2026", {}},
        {SkipMadeCommand, "Skip Thumbnails Already Made", {}},
        {0, "", {}},
        {QuitCommand, "Quit", QKeySequence(QStringLiteral("Ctrl+Q"))},
    };
    const std::vector<MenuItem> helpItems{{AboutCommand, "About", {}}};
    // The same loop goes over both menus, each paired with the items it must hold.
    for (const auto& [menu, expected] : {std::pair{menus[0]->menu(), fileItems}, std::pair{menus[1]->menu(), helpItems}}) {
        const QList<QAction*> actions = menu->actions();
        // Compared before the loop, which indexes the actions by the expected items.
        QCOMPARE(actions.size(), qsizetype(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const QAction* action = actions[qsizetype(i)];
            QCOMPARE(action->isSeparator(), expected[i].number == 0);
            QCOMPARE(action->text(), QString::fromUtf8(expected[i].text));
            QCOMPARE(action->shortcut(), expected[i].shortcut);
            // The very same action must be found by its number, since other tests reach the
            // commands that way through Command().
            if (expected[i].number != 0)
                QCOMPARE(action, window->findChild<QAction*>(ControlObjectName(expected[i].number)));
        }
    }

    // Every numbered control lies inside the window, and wholly inside the
    // group box around it.
    QWidget* client = window->centralWidget();
    const auto areaOf = [client](const QWidget* widget) {
        return QRect(widget->mapTo(client, QPoint(0, 0)), widget->size());
    };
    const QList<QGroupBox*> boxes = client->findChildren<QGroupBox*>();
    // The pattern takes only controls whose object name is "control" and a number; Qt's own inner
    // widgets and the unnumbered controls are left out.
    for (const QWidget* control : client->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^control\\d+$")))) {
        const QRect area = areaOf(control);
        QVERIFY2(client->rect().contains(area), qPrintable(control->objectName()));
        for (const QGroupBox* box : boxes)
            if (areaOf(box).contains(area.center()))
                QVERIFY2(areaOf(box).contains(area), qPrintable(control->objectName() + QLatin1Char(' ') + box->title()));
    }

    // Where thumbnails go is shown; the caption stays.
    QCOMPARE(window->OutputFolder(), QDir::currentPath());
    auto* line = window->ControlAs<QLabel>(OutputFolderLine);
    QVERIFY(line && line->isVisible());
    QCOMPARE(line->toolTip(), QStringLiteral("Thumbnails go to: ") + QDir::toNativeSeparators(QDir::currentPath()));

    // These two buttons have no text, so without an icon they would be blank.
    for (int arrow : {AddScript, RemoveScript})
        QVERIFY(!window->ControlAs<QPushButton>(arrow)->icon().pixmap(16, 16).isNull());
}

void MainWindowTest::textsFitTheirControls()
{
    // Largest values the changing labels show.
    window->ControlAs<QSlider>(QualitySlider)->setValue(20);
    QCOMPARE(window->ControlAs<QLabel>(QualityValue)->text(), QStringLiteral("100"));
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget))
            continue;
        // The width a widget asks for covers its text and, for buttons, their check mark and
        // margins. Unnumbered labels are included.
        QVERIFY2(widget->sizeHint().width() <= widget->width(), qPrintable(DisplayedText(widget)));
    }
}

void MainWindowTest::largerFontGivesLargerWindow()
{
    const QFont original = QApplication::font();
    QFont small = original;
    small.setPixelSize(10);
    QFont large = original;
    large.setPixelSize(20);

    // The font is set before each window is built, because the layout is worked out from it then.
    // The original comes back before the first check: a failed check returns at once and would
    // otherwise leave the large font to the tests that follow. The comparison needs both windows
    // to keep the size they were built with.
    QApplication::setFont(small);
    CMainWindow smallWindow;
    QApplication::setFont(large);
    CMainWindow largeWindow;
    QApplication::setFont(original);

    const QSize smallSize = smallWindow.centralWidget()->size();
    const QSize largeSize = largeWindow.centralWidget()->size();
    // Twice the font size should come near twice the window. Asking for one and a half times
    // leaves room for fonts whose metrics do not double exactly.
    QVERIFY(largeSize.width() > smallSize.width() * 3 / 2);
    QVERIFY(largeSize.height() > smallSize.height() * 3 / 2);
    // The same row keeps its place relative to the window.
    const QWidget* smallList = smallWindow.Control(FileList);
    const QWidget* largeList = largeWindow.Control(FileList);
    // Compares the list's top edge as a share of the window height, and below it the width as a
    // share of the window width. Rounding to whole pixels may shift either by less than two
    // hundredths.
    QVERIFY(qAbs(double(smallList->y()) / smallSize.height() - double(largeList->y()) / largeSize.height()) < 0.02);
    QVERIFY(qAbs(double(smallList->width()) / smallSize.width() - double(largeList->width()) / largeSize.width()) <
            0.02);
}

void MainWindowTest::formatButtons_data()
{
    QTest::addColumn<IntList>("clicks");
    QTest::addColumn<bool>("qualityEnabled");
    QTest::addColumn<bool>("rgbaEnabled");
    QTest::addColumn<bool>("rgbaChecked");

    // Quality applies to JPG, WebP and AVIF, Force RGBA to the formats other than JPG and BMP. The
    // check mark survives a change between two formats that offer it.
    QTest::newRow("start") << IntList{} << true << false << false;
    QTest::newRow("PNG") << IntList{FormatPng} << false << true << false;
    QTest::newRow("TGA") << IntList{FormatTga} << false << true << false;
    QTest::newRow("TIF") << IntList{FormatTif} << false << true << false;
    QTest::newRow("BMP") << IntList{FormatBmp} << false << false << false;
    QTest::newRow("WebP") << IntList{FormatWebp} << true << true << false;
    QTest::newRow("AVIF") << IntList{FormatAvif} << true << true << false;
    QTest::newRow("RGBA kept from WebP to AVIF") << IntList{FormatWebp, ForceRgba, FormatAvif} << true << true
                                                 << true;
    QTest::newRow("RGBA unchecked by JPG after AVIF") << IntList{FormatAvif, ForceRgba, FormatJpg} << true << false
                                                      << false;
    QTest::newRow("PNG then JPG") << IntList{FormatPng, FormatJpg} << true << false << false;
    QTest::newRow("RGBA kept from PNG to TIF") << IntList{FormatPng, ForceRgba, FormatTif} << false << true << true;
    QTest::newRow("RGBA kept from TGA to PNG") << IntList{FormatTga, ForceRgba, FormatPng} << false << true << true;
    QTest::newRow("RGBA unchecked by BMP") << IntList{FormatPng, ForceRgba, FormatBmp} << false << false << false;
    QTest::newRow("RGBA unchecked by JPG") << IntList{FormatTif, ForceRgba, FormatJpg} << true << false << false;
    // Passing through BMP clears the mark for good: back at PNG the box can be used again but is
    // not checked.
    QTest::newRow("RGBA off after BMP then PNG") << IntList{FormatPng, ForceRgba, FormatBmp, FormatPng} << false
                                                 << true << false;
    // The start is JPG, where the box is disabled, so the click has no effect.
    QTest::newRow("disabled RGBA ignores clicks") << IntList{ForceRgba} << true << false << false;
}

void MainWindowTest::formatButtons()
{
    QFETCH(IntList, clicks);
    QFETCH(bool, qualityEnabled);
    QFETCH(bool, rgbaEnabled);
    QFETCH(bool, rgbaChecked);

    ClickAll(clicks);
    // The caption, the slider and the number are enabled and disabled as one.
    for (int number : {QualityLabel, QualitySlider, QualityValue})
        QCOMPARE(window->Control(number)->isEnabled(), qualityEnabled);
    QCOMPARE(window->Control(ForceRgba)->isEnabled(), rgbaEnabled);
    QCOMPARE(CheckState(window->Control(ForceRgba)), int(rgbaChecked));
    // Exactly one format stays chosen.
    int checkedFormats = 0;
    for (int number : {FormatJpg, FormatPng, FormatBmp, FormatTga, FormatTif, FormatWebp, FormatAvif})
        checkedFormats += CheckState(window->Control(number));
    // Each button adds 1 or 0, so the sum is the count of chosen formats.
    QCOMPARE(checkedFormats, 1);
}

void MainWindowTest::sizingModes_data()
{
    QTest::addColumn<IntList>("clicks");
    QTest::addColumn<IntList>("checkedModes");
    QTest::addColumn<bool>("widthEnabled");
    QTest::addColumn<bool>("heightEnabled");

    // The four modes exclude each other, yet unlike radio buttons a second click turns the chosen
    // one off and leaves none. An automatic side disables its own edit; with no mode at all both
    // edits are disabled.
    QTest::newRow("start") << IntList{} << IntList{AutoFit} << true << true;
    QTest::newRow("width auto over Auto Fit") << IntList{WidthAuto} << IntList{WidthAuto} << false << true;
    QTest::newRow("width auto off again") << IntList{WidthAuto, WidthAuto} << IntList{} << false << false;
    QTest::newRow("height auto") << IntList{HeightAuto} << IntList{HeightAuto} << true << false;
    QTest::newRow("height auto off again") << IntList{HeightAuto, HeightAuto} << IntList{} << false << false;
    // The later mode replaces the earlier one, so the width edit is enabled again while the height
    // edit goes off.
    QTest::newRow("width auto then height auto") << IntList{WidthAuto, HeightAuto} << IntList{HeightAuto} << true
                                                 << false;
    QTest::newRow("stretch") << IntList{Stretch} << IntList{Stretch} << true << true;
    QTest::newRow("stretch off") << IntList{Stretch, Stretch} << IntList{} << false << false;
    QTest::newRow("Auto Fit off") << IntList{AutoFit} << IntList{} << false << false;
    QTest::newRow("none then Auto Fit") << IntList{AutoFit, AutoFit} << IntList{AutoFit} << true << true;
    QTest::newRow("height auto then stretch") << IntList{HeightAuto, Stretch} << IntList{Stretch} << true << true;
    // Three clicks leave Auto Crop checked, and neither they nor the mode click disturb each
    // other.
    QTest::newRow("Auto Crop is independent") << IntList{AutoCrop, WidthAuto, AutoCrop, AutoCrop}
                                              << IntList{WidthAuto} << false << true;
}

void MainWindowTest::sizingModes()
{
    QFETCH(IntList, clicks);
    QFETCH(IntList, checkedModes);
    QFETCH(bool, widthEnabled);
    QFETCH(bool, heightEnabled);

    ClickAll(clicks);
    for (int mode : {WidthAuto, HeightAuto, AutoFit, Stretch})
        QCOMPARE(CheckState(window->Control(mode)), int(checkedModes.contains(mode)));
    QCOMPARE(window->Control(WidthEdit)->isEnabled(), widthEnabled);
    QCOMPARE(window->Control(HeightEdit)->isEnabled(), heightEnabled);
    // An odd number of clicks leaves it checked: none in most rows, three in the last.
    QCOMPARE(CheckState(window->Control(AutoCrop)), int(clicks.count(AutoCrop) % 2));
}

void MainWindowTest::sharpenAndBlur_data()
{
    QTest::addColumn<IntList>("clicks");
    QTest::addColumn<bool>("sharpenChecked");
    QTest::addColumn<bool>("sharpenEnabled");
    QTest::addColumn<bool>("blurChecked");
    QTest::addColumn<bool>("blurEnabled");

    // Checking one of the two filters disables the other until it is unchecked. In the refused
    // rows the second click lands on a disabled box, so the state is the one after the first
    // click.
    QTest::newRow("start") << IntList{} << false << true << false << true;
    QTest::newRow("sharpen") << IntList{Sharpen} << true << true << false << false;
    QTest::newRow("sharpen off") << IntList{Sharpen, Sharpen} << false << true << false << true;
    QTest::newRow("blur") << IntList{Blur} << false << false << true << true;
    QTest::newRow("blur off") << IntList{Blur, Blur} << false << true << false << true;
    QTest::newRow("blur refused while sharpen") << IntList{Sharpen, Blur} << true << true << false << false;
    QTest::newRow("sharpen refused while blur") << IntList{Blur, Sharpen} << false << false << true << true;
    QTest::newRow("blur after sharpen off") << IntList{Sharpen, Sharpen, Blur} << false << false << true << true;
}

void MainWindowTest::sharpenAndBlur()
{
    QFETCH(IntList, clicks);
    QFETCH(bool, sharpenChecked);
    QFETCH(bool, sharpenEnabled);
    QFETCH(bool, blurChecked);
    QFETCH(bool, blurEnabled);

    ClickAll(clicks);
    QCOMPARE(CheckState(window->Control(Sharpen)), int(sharpenChecked));
    QCOMPARE(window->Control(Sharpen)->isEnabled(), sharpenEnabled);
    QCOMPARE(CheckState(window->Control(Blur)), int(blurChecked));
    QCOMPARE(window->Control(Blur)->isEnabled(), blurEnabled);
}

void MainWindowTest::addScripts_data()
{
    QTest::addColumn<QStringList>("selectThenAdd"); // "" adds with nothing selected
    QTest::addColumn<QStringList>("chosen");

    // The chosen list keeps the order of the clicks, not that of the available list, and takes a
    // name as often as it is added.
    QTest::newRow("one") << QStringList{"beta.lua"} << QStringList{"beta.lua"};
    QTest::newRow("in click order") << QStringList{"zeta.lua", "Alpha.lua"} << QStringList{"zeta.lua", "Alpha.lua"};
    QTest::newRow("same script twice") << QStringList{"beta.lua", "beta.lua"} << QStringList{"beta.lua", "beta.lua"};
    QTest::newRow("a folder entry") << QStringList{"sub"} << QStringList{"sub"};
    // The arrow without a selection must add nothing, not even an empty entry.
    QTest::newRow("nothing selected") << QStringList{""} << QStringList{};
}

void MainWindowTest::addScripts()
{
    QFETCH(QStringList, selectThenAdd);
    QFETCH(QStringList, chosen);

    // Each name is selected and added by a click of its own, as nothing is carried over from the
    // step before.
    for (const QString& name : selectThenAdd)
        AddScriptNamed(name);
    QCOMPARE(ListEntries(window->ControlAs<QListWidget>(ChosenScripts)), chosen);
    // The available list is never changed by adding.
    QCOMPARE(ListEntries(window->ControlAs<QListWidget>(AvailableScripts)), (QStringList{"Alpha.lua", "beta.lua", "sub", "zeta.lua"}));
}

void MainWindowTest::removeScripts_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("selectedRow"); // -1: nothing selected
    QTest::addColumn<int>("removals");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("selectedAfter");

    // After a removal the entry that moved up into the row is selected, or the new last one if the
    // last was removed. Removing row 2 of three therefore selects row 1, while removing row 1
    // selects row 1 again.
    QTest::newRow("last of three") << QStringList{"a", "b", "c"} << 2 << 1 << QStringList{"a", "b"} << 1;
    QTest::newRow("middle of three") << QStringList{"a", "b", "c"} << 1 << 1 << QStringList{"a", "c"} << 1;
    QTest::newRow("first of three") << QStringList{"a", "b", "c"} << 0 << 1 << QStringList{"b", "c"} << 0;
    QTest::newRow("only entry") << QStringList{"a"} << 0 << 1 << QStringList{} << -1;
    QTest::newRow("nothing selected") << QStringList{"a", "b"} << -1 << 1 << QStringList{"a", "b"} << -1;
    // Starting at b, the clicks leave a, c with c selected, then a with a selected, then nothing.
    // This works only because a selection remains after each removal.
    QTest::newRow("repeated clicks empty the list") << QStringList{"a", "b", "c"} << 1 << 3 << QStringList{} << -1;
    // Only the selected one goes, not the other entry of the same name.
    QTest::newRow("one of two duplicates") << QStringList{"a", "a"} << 0 << 1 << QStringList{"a"} << 0;
    QTest::newRow("empty list") << QStringList{} << -1 << 1 << QStringList{} << -1;
}

void MainWindowTest::removeScripts()
{
    QFETCH(QStringList, chosen);
    QFETCH(int, selectedRow);
    QFETCH(int, removals);
    QFETCH(QStringList, remaining);
    QFETCH(int, selectedAfter);

    auto* list = window->ControlAs<QListWidget>(ChosenScripts);
    // Filled directly, so the names need not exist among the scripts offered.
    list->addItems(chosen);
    if (selectedRow >= 0)
        list->item(selectedRow)->setSelected(true);
    for (int i = 0; i < removals; ++i)
        Click(RemoveScript);
    QCOMPARE(ListEntries(list), remaining);
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // Compares the row of the first selected entry, with -1 standing for no selection as in the
    // table.
    QCOMPARE(selected.isEmpty() ? -1 : list->row(selected.first()), selectedAfter);
}

void MainWindowTest::qualityLabel_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");

    // One position is worth five: 19 gives 95. The slider holds 25 at its maximum of 20, which
    // gives 100.
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("1") << 1 << "5";
    QTest::newRow("15") << 15 << "75";
    QTest::newRow("19") << 19 << "95";
    QTest::newRow("20") << 20 << "100";
    QTest::newRow("above the range") << 25 << "100";
}

void MainWindowTest::qualityLabel()
{
    QFETCH(int, position);
    QFETCH(QString, label);

    auto* slider = window->ControlAs<QSlider>(QualitySlider);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 20);
    QCOMPARE(slider->tickPosition(), QSlider::TicksAbove);
    QCOMPARE(slider->tickInterval(), 1);
    slider->setValue(position);
    QCOMPARE(window->ControlAs<QLabel>(QualityValue)->text(), label);
    // The settings must carry the number that the label shows, not the slider's position.
    QCOMPARE(window->CurrentSettings().quality, label.toInt());

    // The keyboard moves it one position at a time.
    slider->setValue(10);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    // One step right of 10 is 11, and 11 * 5 is 55.
    QCOMPARE(window->ControlAs<QLabel>(QualityValue)->text(), QStringLiteral("55"));
}

void MainWindowTest::settingsSnapshot_data()
{
    QTest::addColumn<IntList>("clicks");
    QTest::addColumn<QString>("widthText");
    QTest::addColumn<QString>("heightText");
    QTest::addColumn<int>("format");
    QTest::addColumn<uint>("width");
    QTest::addColumn<uint>("height");
    // A control left out of this list must give false, so a row also fails when a setting is true
    // that should not be.
    QTest::addColumn<IntList>("setFlags"); // control numbers whose setting is true

    const int jpeg = int(ImageFormatId::Jpeg);
    QTest::newRow("defaults") << IntList{} << "100" << "75" << jpeg << 100u << 75u << IntList{AutoFit};
    QTest::newRow("PNG with RGBA") << IntList{FormatPng, ForceRgba} << "100" << "75" << int(ImageFormatId::Png)
                                   << 100u << 75u << IntList{AutoFit, ForceRgba};
    QTest::newRow("BMP") << IntList{FormatBmp} << "100" << "75" << int(ImageFormatId::Bmp) << 100u << 75u
                         << IntList{AutoFit};
    QTest::newRow("TGA") << IntList{FormatTga} << "1" << "2" << int(ImageFormatId::Tga) << 1u << 2u
                         << IntList{AutoFit};
    QTest::newRow("WebP with RGBA") << IntList{FormatWebp, ForceRgba} << "100" << "75" << int(ImageFormatId::WebP)
                                    << 100u << 75u << IntList{AutoFit, ForceRgba};
    QTest::newRow("AVIF") << IntList{FormatAvif} << "100" << "75" << int(ImageFormatId::Avif) << 100u << 75u
                          << IntList{AutoFit};
    // The width typed is still passed on when the width is automatic: the settings hold 640 next
    // to the automatic flag.
    QTest::newRow("TIF, width auto, crop") << IntList{FormatTif, WidthAuto, AutoCrop} << "640" << "480"
                                           << int(ImageFormatId::Tiff) << 640u << 480u
                                           << IntList{WidthAuto, AutoCrop};
    QTest::newRow("height auto") << IntList{HeightAuto} << "100" << "75" << jpeg << 100u << 75u
                                 << IntList{HeightAuto};
    QTest::newRow("stretch, sharpen") << IntList{Stretch, Sharpen} << "100" << "75" << jpeg << 100u << 75u
                                      << IntList{Stretch, Sharpen};
    // The click on Auto Fit turns the default mode off, so none of the four modes is set.
    QTest::newRow("no mode, blur") << IntList{AutoFit, Blur} << "100" << "75" << jpeg << 100u << 75u
                                   << IntList{Blur};
    QTest::newRow("empty edits read 0") << IntList{} << "" << "" << jpeg << 0u << 0u << IntList{AutoFit};
    QTest::newRow("leading zeros") << IntList{} << "007" << "0" << jpeg << 7u << 0u << IntList{AutoFit};
    // 4294967295 is the largest 32-bit unsigned number and is taken as it stands; the next row
    // goes one above it and reads 0.
    QTest::newRow("largest unsigned") << IntList{} << "4294967295" << "75" << jpeg << 4294967295u << 75u
                                      << IntList{AutoFit};
    QTest::newRow("too large reads 0") << IntList{} << "4294967296" << "75" << jpeg << 0u << 75u
                                       << IntList{AutoFit};
}

void MainWindowTest::settingsSnapshot()
{
    QFETCH(IntList, clicks);
    QFETCH(QString, widthText);
    QFETCH(QString, heightText);
    QFETCH(int, format);
    QFETCH(uint, width);
    QFETCH(uint, height);
    QFETCH(IntList, setFlags);

    ClickAll(clicks);
    // Set after the clicks. setText works on a disabled edit too, which the rows with an automatic
    // side need.
    window->ControlAs<QLineEdit>(WidthEdit)->setText(widthText);
    window->ControlAs<QLineEdit>(HeightEdit)->setText(heightText);
    // One name is added twice, so the settings must keep both the repetition and the order.
    for (const char* name : {"zeta.lua", "Alpha.lua", "zeta.lua"})
        AddScriptNamed(QLatin1String(name));

    const BatchSettings settings = window->CurrentSettings();
    QCOMPARE(int(settings.outputFormat), format);
    QCOMPARE(settings.quality, 75);
    QCOMPARE(settings.width, width);
    QCOMPARE(settings.height, height);
    // Pairs each control number with the setting it stands for, so that one loop can check the set
    // and the unset ones alike.
    const std::pair<int, bool> flags[] = {
        {WidthAuto, settings.autoWidth}, {HeightAuto, settings.autoHeight}, {AutoFit, settings.autoFit},
        {Stretch, settings.stretch},     {AutoCrop, settings.autoCrop},     {ForceRgba, settings.forceRGBA},
        {Sharpen, settings.sharpen},     {Blur, settings.blur},
    };
    for (const auto& [number, value] : flags)
        QVERIFY2(value == setFlags.contains(number), qPrintable(QString::number(number)));
    QCOMPARE(settings.scripts, (std::vector<std::string>{"zeta.lua", "Alpha.lua", "zeta.lua"}));
    QCOMPARE(settings.jobs, 0u); // one file per core
}

void MainWindowTest::enterAndEscapeDoNothing_data()
{
    QTest::addColumn<int>("focused"); // 0: the window itself
    QTest::addColumn<int>("key");

    // Eight places for the focus and three keys make 24 rows. Both arrow buttons are among them
    // because a focused button might react to Enter.
    for (int focused : {0, WidthEdit, AddScript, RemoveScript, AvailableScripts, ChosenScripts, FileList, AutoFit}) {
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
            const QString name = QStringLiteral("%1 key %2").arg(focused).arg(QKeySequence(key).toString());
            QTest::newRow(qPrintable(name)) << focused << key;
        }
    }
}

void MainWindowTest::enterAndEscapeDoNothing()
{
    QFETCH(int, focused);
    QFETCH(int, key);

    // Something a stray Enter could act on: a selected script on each side.
    AddScriptNamed(QStringLiteral("beta.lua"));
    auto* chosen = window->ControlAs<QListWidget>(ChosenScripts);
    // beta.lua also stays selected on the available side. An Enter that reached the add arrow
    // would make the chosen list two long, and one that reached the remove arrow would empty it.
    chosen->item(0)->setSelected(true);
    const BatchSettings before = window->CurrentSettings();

    QWidget* target = focused ? window->Control(focused) : window.get();
    window->activateWindow();
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    // Gives reactions that were only queued the chance to happen before the checks.
    QApplication::processEvents();

    // Escape is the key that closes an ordinary dialog, and the window must not treat it so.
    QVERIFY(window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    const BatchSettings after = window->CurrentSettings();
    QCOMPARE(after.scripts, before.scripts);
    QCOMPARE(after.autoFit, before.autoFit);
    QCOMPARE(after.width, before.width);
    QCOMPARE(ListEntries(chosen).size(), 1);
}

void MainWindowTest::dropConvertsFilesInOrder()
{
    Click(FormatBmp);
    // In neither alphabetical nor reverse order, so a list that sorted its rows would be noticed.
    // With BMP chosen the outputs bear the sources' names but go to another folder.
    const QStringList sources{SourcePath("c.bmp"), SourcePath("a.bmp"), SourcePath("b.bmp")};
    for (const QString& source : sources)
        WriteBmp(source, 40, 30);

    QVERIFY(DragAndDropFiles(window.get(), sources));

    // Listed and counted at once; the job has not taken the drop's time.
    QCOMPARE(window->ControlAs<QLabel>(FileCount)->text(), QStringLiteral("3"));
    QCOMPARE(DisplayedText(window->Control(FileList)), sources.join(QLatin1Char('|')));
    QVERIFY(window->IsConverting());

    // While it runs the window takes no input and refuses drops.
    for (int number : {FormatJpg, WidthEdit, AutoFit, AddScript, ChosenScripts})
        QVERIFY(!window->Control(number)->isEnabled());
    for (int command : {AddFilesCommand, AddFolderCommand, OutputFolderCommand})
        QVERIFY(!window->findChild<QAction*>(ControlObjectName(command))->isEnabled());
    // Quitting, About and the job's own controls stay live.
    for (int command : {QuitCommand, AboutCommand, OpenOutputFolderCommand})
        QVERIFY(window->findChild<QAction*>(ControlObjectName(command))->isEnabled());
    for (int number : {FilesProgress, FileProgress, StopButton, JobLine, FileList})
        QVERIFY(window->Control(number)->isEnabled());
    // Refused at the enter, so DragAndDrop() sends no drop here.
    QVERIFY(!DragAndDropFiles(window.get(), {SourcePath("a.bmp")}));
    // Even a drop delivered without an accepted enter is refused.
    const std::unique_ptr<QMimeData> second = FileUrls({SourcePath("a.bmp")});
    QDropEvent secondDrop(QPointF(50, 50), Qt::CopyAction, second.get(), Qt::LeftButton, Qt::NoModifier);
    // QWidget declares event() protected while QObject has it public, hence the cast. The call
    // still reaches the window's own handler, because the function is virtual.
    static_cast<QObject*>(window.get())->event(&secondDrop);
    QVERIFY(!secondDrop.isAccepted());

    QTRY_VERIFY_WITH_TIMEOUT(!window->IsConverting(), 30000);
    // The rows keep the order of the drop after the job has ended too.
    QCOMPARE(DisplayedText(window->Control(FileList)), sources.join(QLatin1Char('|')));

    QDir work(workDirectory->path());
    for (const char* output : {"a.bmp", "b.bmp", "c.bmp"})
        QVERIFY2(work.exists(QLatin1String(output)), output);
    auto* filesBar = window->ControlAs<QProgressBar>(FilesProgress);
    // This bar counts files, so its maximum is the size of the job; the other one shows a
    // percentage.
    QCOMPARE(filesBar->maximum(), 3);
    QCOMPARE(filesBar->value(), 3);
    QCOMPARE(window->ControlAs<QProgressBar>(FileProgress)->value(), 100);

    auto* list = window->ControlAs<QTreeWidget>(FileList);
    for (int row = 0; row < 3; ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        QVERIFY(!item->icon(0).isNull());
        const QString expected = QFileInfo(sources[row]).fileName();
        QVERIFY2(item->toolTip(0).contains(expected), qPrintable(item->toolTip(0)));
        QVERIFY(item->toolTip(0).startsWith(QStringLiteral("Written")));
    }

    // Input comes back with each control's own state: BMP keeps quality off.
    QVERIFY(window->Control(FormatJpg)->isEnabled());
    QVERIFY(window->Control(WidthEdit)->isEnabled());
    // Restoring must not simply enable everything: quality and RGBA have no meaning for BMP and
    // stay off.
    QVERIFY(!window->Control(QualitySlider)->isEnabled());
    QVERIFY(!window->Control(ForceRgba)->isEnabled());
    for (int command : {AddFilesCommand, AddFolderCommand, OutputFolderCommand})
        QVERIFY(window->findChild<QAction*>(ControlObjectName(command))->isEnabled());
    QVERIFY(!window->Control(StopButton)->isEnabled());
    QCOMPARE(window->ControlAs<QLabel>(JobLine)->toolTip(),
             QStringLiteral("Converted 3 of 3 files into ") + QDir::toNativeSeparators(workDirectory->path()));

    // A second drop of the same names never overwrites the first outputs.
    DropAndWait({sources[1]});
    QVERIFY(work.exists(QStringLiteral("a copy.bmp")));
    // Count, list and bar describe the latest job alone and are not added to those of the one
    // before.
    QCOMPARE(window->ControlAs<QLabel>(FileCount)->text(), QStringLiteral("1"));
    QCOMPARE(DisplayedText(window->Control(FileList)), sources[1]);
    QCOMPARE(filesBar->maximum(), 1);
}

void MainWindowTest::dropShowsWhyAFileWasNotConverted()
{
    Click(FormatBmp);
    WriteBmp(SourcePath("good.bmp"), 8, 8);
    QFile notes(SourcePath("notes.txt"));
    // Opened and written as plain text, so the file exists but holds no picture.
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    // Gone by the time the job reads it (a folder would stand for its images).
    QVERIFY(QFile::link(SourcePath("nowhere.bmp"), SourcePath("gone.bmp")));

    // The good file stands between two bad ones, so a failure that ended the job early would leave
    // its row unfinished.
    DropAndWait({SourcePath("notes.txt"), SourcePath("good.bmp"), SourcePath("gone.bmp")});

    auto* list = window->ControlAs<QTreeWidget>(FileList);
    QCOMPARE(window->ControlAs<QLabel>(FileCount)->text(), QStringLiteral("3"));
    const QTreeWidgetItem* notesRow = list->topLevelItem(0);
    const QTreeWidgetItem* goodRow = list->topLevelItem(1);
    const QTreeWidgetItem* goneRow = list->topLevelItem(2);
    for (const QTreeWidgetItem* failed : {notesRow, goneRow}) {
        QVERIFY(!failed->icon(0).isNull());
        QVERIFY2(failed->toolTip(0).startsWith(QStringLiteral("Not converted: ")), qPrintable(failed->toolTip(0)));
        // A reason follows, not just the heading.
        QVERIFY(failed->toolTip(0).size() > QStringLiteral("Not converted: ").size() + 3);
    }
    QVERIFY(goodRow->toolTip(0).startsWith(QStringLiteral("Written: good.bmp")));
    // A failed row's reason is in sight on the line below it, not only on
    // hover; a written row has no such line.
    for (const QTreeWidgetItem* failed : {notesRow, goneRow}) {
        QCOMPARE(failed->childCount(), 1);
        QVERIFY(failed->isExpanded());
        // The line shown below the row is the first line of the tooltip, heading included.
        QCOMPARE(failed->child(0)->text(0), failed->toolTip(0).section(QLatin1Char('\n'), 0, 0));
        // The rectangle would be empty for a row hidden in a folded branch, so this proves that
        // the line can be seen.
        QVERIFY(!list->visualItemRect(failed->child(0)).isEmpty());
        QVERIFY(!(failed->child(0)->flags() & Qt::ItemIsSelectable));
    }
    QCOMPARE(goodRow->childCount(), 0);
    // Failed files are counted apart at the end of the line, and the whole of the job stays in "of
    // 3".
    QCOMPARE(window->ControlAs<QLabel>(JobLine)->toolTip(),
             QStringLiteral("Converted 1 of 3 files into %1; 2 failed").arg(QDir::toNativeSeparators(workDirectory->path())));
    // The line fits its place, cut in the middle when the folder is long.
    auto* line = window->ControlAs<QLabel>(JobLine);
    // Measured in the label's own font. The ending has to survive the shortening, as it holds the
    // news about failures.
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
    QVERIFY(line->text().endsWith(QStringLiteral("; 2 failed")));
    // The two kinds of row look different.
    QVERIFY(notesRow->icon(0).pixmap(16).toImage() != goodRow->icon(0).pixmap(16).toImage());
    QVERIFY(notesRow->icon(0).pixmap(16).toImage() == goneRow->icon(0).pixmap(16).toImage());
    QVERIFY(!QDir(workDirectory->path()).exists(QStringLiteral("notes.bmp")));
    // The bar counts files that are done with, failed ones included.
    QCOMPARE(window->ControlAs<QProgressBar>(FilesProgress)->value(), 3);
}

void MainWindowTest::dropOfNonLocalUrlsIsRefused()
{
    // Two refusals: a URL that is not a local file, and data without any URL.
    auto remote = std::make_unique<QMimeData>();
    remote->setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
    QVERIFY(!DragAndDrop(window.get(), remote.get()));
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("just text"));
    QVERIFY(!DragAndDrop(window.get(), text.get()));
    QVERIFY(!window->IsConverting());
    QCOMPARE(window->ControlAs<QLabel>(FileCount)->text(), QStringLiteral("0"));

    // A local file among other URLs is taken alone, also when it is dropped
    // on an edit: the files go to the window, not into the edit.
    Click(FormatBmp);
    WriteBmp(SourcePath("one.bmp"), 4, 4);
    auto mixed = std::make_unique<QMimeData>();
    mixed->setUrls({QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(SourcePath("one.bmp"))});
    // The edit is the target this time. A line edit takes dropped text by itself, so the width
    // still reading 100 afterwards shows that no part of the paths went into it.
    QVERIFY(DragAndDrop(window->Control(WidthEdit), mixed.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsConverting(), 30000);
    QCOMPARE(window->ControlAs<QLineEdit>(WidthEdit)->text(), QStringLiteral("100"));
    QCOMPARE(window->ControlAs<QLabel>(FileCount)->text(), QStringLiteral("1"));
    QVERIFY(QDir(workDirectory->path()).exists(QStringLiteral("one.bmp")));
}

void MainWindowTest::dropOfFolderAddsItsImagesRecursively()
{
    Click(FormatBmp);
    QDir work(workDirectory->path());
    // The tree has a subfolder, a hidden folder, a hidden file and a file that is no image; of
    // these only the subfolder may contribute.
    QVERIFY(work.mkpath(QStringLiteral("sources/pics/2024")));
    QVERIFY(work.mkpath(QStringLiteral("sources/pics/.thumbs")));
    WriteBmp(SourcePath("pics/b.bmp"), 4, 4);
    WriteBmp(SourcePath("pics/2024/a.bmp"), 4, 4);
    WriteBmp(SourcePath("pics/.hidden.bmp"), 4, 4);
    WriteBmp(SourcePath("pics/.thumbs/t.bmp"), 4, 4);
    WriteBmp(SourcePath("loose.bmp"), 4, 4);
    QFile notes(SourcePath("pics/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    // The link inside the folder leads back to the folder. Following it would list the same images
    // again and again.
    QVERIFY(QFile::link(SourcePath("pics"), SourcePath("pics/2024/loop")));

    // A folder and a single file in one drop; the file must keep its place after the folder's
    // images.
    DropAndWait({SourcePath("pics"), SourcePath("loose.bmp")});

    // Files, in plavenor-batch -r's order, then the loose file.
    const QStringList expected{SourcePath("pics/2024/a.bmp"), SourcePath("pics/b.bmp"), SourcePath("loose.bmp")};
    QCOMPARE(DisplayedText(window->Control(FileList)), expected.join(QLatin1Char('|')));
    QCOMPARE(window->ControlAs<QLabel>(FileCount)->text(), QStringLiteral("3"));
    // The folder's tree is mirrored into the output folder; the folder
    // itself is not.
    for (const char* output : {"2024/a.bmp", "b.bmp", "loose.bmp"})
        QVERIFY2(work.exists(QLatin1String(output)), output);
    // a.bmp is looked for at the top level, where it must not be, since it belongs under 2024. The
    // other names would come from the folder itself or from hidden entries.
    for (const char* absent : {"a.bmp", "pics", "hidden.bmp", ".hidden.bmp", "t.bmp", ".thumbs"})
        QVERIFY2(!work.exists(QLatin1String(absent)), absent);
    // The row knows where its output went.
    QCOMPARE(window->ControlAs<QTreeWidget>(FileList)->topLevelItem(0)->data(0, Qt::UserRole).toString(),
             work.filePath(QStringLiteral("2024/a.bmp")));

    // A folder with no images starts no job.
    QVERIFY(work.mkpath(QStringLiteral("sources/empty")));
    // The drop is reported as not taken, so the file manager does not believe that something was
    // done with it.
    QVERIFY(!DragAndDropFiles(window.get(), {SourcePath("empty")}));
    QVERIFY(!window->IsConverting());
}

void MainWindowTest::dropOfCameraRawFolderConvertsItsFiles()
{
    Click(FormatBmp);
    QDir work(workDirectory->path());
    QVERIFY(work.mkpath(QStringLiteral("sources/card")));
    // Found by their DNG content, whatever their names, and by a RAW extension.
    const QString fixtures = QStringLiteral(PLAVENOR_TEST_DATA_DIR "/raw/");
    // The second file has no extension and can only be found by its content. The third is the
    // fixture that ends too early, under an extension that alone is enough to have it listed.
    QVERIFY(QFile::copy(fixtures + QStringLiteral("mosaic.dng"), SourcePath("card/IMG_0001.DNG")));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("preview_o6.dng"), SourcePath("card/IMG_0002")));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("cut.dng"), SourcePath("card/IMG_0003.nef")));

    DropAndWait({SourcePath("card")});

    const QStringList expected{SourcePath("card/IMG_0001.DNG"), SourcePath("card/IMG_0002"),
                               SourcePath("card/IMG_0003.nef")};
    // The damaged file is listed with the others; it fails when it is converted, not when the
    // folder is searched.
    QCOMPARE(DisplayedText(window->Control(FileList)), expected.join(QLatin1Char('|')));
    for (const char* output : {"IMG_0001.bmp", "IMG_0002.bmp"})
        QVERIFY2(work.exists(QLatin1String(output)), output);
    // The damaged one says why.
    QVERIFY(!work.exists(QStringLiteral("IMG_0003.bmp")));
    QTreeWidgetItem* damaged = window->ControlAs<QTreeWidget>(FileList)->topLevelItem(2);
    QVERIFY2(damaged->toolTip(0).contains(QStringLiteral("RAW file ends before its data")),
             qPrintable(damaged->toolTip(0)));
}

void MainWindowTest::outputFolderFromFileMenu()
{
    QDir work(workDirectory->path());
    QVERIFY(work.mkpath(QStringLiteral("thumbs")));
    const QString thumbs = work.filePath(QStringLiteral("thumbs"));

    // The chooser starts in the current output folder and sets the new one.
    QString startedIn;
    // Queued before the command is triggered, because the chooser runs its own event loop and
    // trigger() returns only when it is closed. The queued function runs inside that loop and
    // plays the user.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // If no such dialog is open, the variable stays empty and the comparison after the command
        // fails.
        if (!dialog)
            return;
        startedIn = dialog->directory().absolutePath();
        dialog->setDirectory(thumbs);
        // QFileDialog makes accept() protected while QDialog has it public; through the base class
        // the dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    window->findChild<QAction*>(ControlObjectName(OutputFolderCommand))->trigger();
    QCOMPARE(startedIn, QDir::currentPath());
    QCOMPARE(window->OutputFolder(), thumbs);
    QCOMPARE(window->ControlAs<QLabel>(OutputFolderLine)->toolTip(),
             QStringLiteral("Thumbnails go to: ") + QDir::toNativeSeparators(thumbs));
    QVERIFY(window->windowTitle() == QStringLiteral("Plavenor"));

    Click(FormatBmp);
    WriteBmp(SourcePath("one.bmp"), 4, 4);
    DropAndWait({SourcePath("one.bmp")});
    // The working directory must stay without the file as well, so it was not written in both
    // places.
    QVERIFY(QFileInfo::exists(thumbs + QStringLiteral("/one.bmp")));
    QVERIFY(!work.exists(QStringLiteral("one.bmp")));

    // Cancelling the chooser keeps the folder.
    QTimer::singleShot(0, this, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            qobject_cast<QDialog*>(dialog)->reject();
    });
    window->findChild<QAction*>(ControlObjectName(OutputFolderCommand))->trigger();
    QCOMPARE(window->OutputFolder(), thumbs);

    // From here on the request to open a folder ends in this object, and no file manager is
    // started.
    const OpenedUrls desktop;
    window->findChild<QAction*>(ControlObjectName(OpenOutputFolderCommand))->trigger();
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(thumbs)});

    // Nothing is kept: a new window writes into the working directory again.
    MakeWindow();
    // The first window was given another folder, so this shows that the choice was not stored
    // anywhere.
    QCOMPARE(window->OutputFolder(), QDir::currentPath());
}

void MainWindowTest::finishedRowsShowTheirThumbnailAndOpenIt()
{
    Click(FormatBmp);
    // One wide and one tall picture in plain colours. The failed text file between them must get
    // an icon of the same square as well.
    WriteSolidBmp(SourcePath("red.bmp"), 40, 20, QColor(200, 30, 10));
    WriteSolidBmp(SourcePath("blue.bmp"), 20, 40, QColor(10, 30, 200));
    QFile notes(SourcePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    DropAndWait({SourcePath("red.bmp"), SourcePath("notes.txt"), SourcePath("blue.bmp")});

    auto* list = window->ControlAs<QTreeWidget>(FileList);
    QTreeWidgetItem* written = list->topLevelItem(0);
    const QSize box = list->iconSize();
    QVERIFY(list->visualItemRect(written).height() >= box.height());
    QVERIFY(written->toolTip(0).startsWith(QStringLiteral("Written: red.bmp")));
    // Every row's icon fills the same square, so the names after it line up:
    // a wide and a tall thumbnail sit centred in it, clear around them.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(list->topLevelItem(row)->icon(0).actualSize(box), box);
    const QImage wide = written->icon(0).pixmap(box).toImage();
    const QImage tall = list->topLevelItem(2)->icon(0).pixmap(box).toImage();
    QCOMPARE(wide.size(), box);
    QCOMPARE(tall.size(), box);
    const QPoint centre(box.width() / 2, box.height() / 2);
    QCOMPARE(wide.pixelColor(centre), QColor(200, 30, 10));
    // The wide picture leaves the top edge clear and reaches the left edge; for the tall one it is
    // the other way round. Alpha 0 is fully clear and 255 fully opaque.
    QCOMPARE(wide.pixelColor(centre.x(), 0).alpha(), 0);
    QCOMPARE(wide.pixelColor(0, centre.y()).alpha(), 255);
    QCOMPARE(tall.pixelColor(centre), QColor(10, 30, 200));
    QCOMPARE(tall.pixelColor(0, centre.y()).alpha(), 0);
    QCOMPARE(tall.pixelColor(centre.x(), 0).alpha(), 255);

    const OpenedUrls desktop;
    // A double-click is a press and release, then a second press.
    const auto doubleClick = [list](QTreeWidgetItem* item) {
        const QPoint at = list->visualItemRect(item).center();
        // The clicks go to the viewport, which is the widget that receives a list's mouse events
        // and the one visualItemRect() measures from.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    // This row failed, so there is no output to open.
    doubleClick(list->topLevelItem(1));
    QVERIFY(desktop.urls.isEmpty());
    doubleClick(written);
    // The URL must be absolute, although the file was written into the current directory.
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("red.bmp")))});
}

void MainWindowTest::installedScriptsWithoutLocalFolder()
{
    // Laid out as installed: PREFIX/bin/program and PREFIX/share/plavenor/scripts.
    QDir installed(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/plavenor/scripts"));
    // Stops before the clean-up object exists, because that object would otherwise delete a folder
    // which this test did not make.
    QVERIFY2(!installed.exists(), "the build tree has an installed scripts folder already");
    QVERIFY(installed.mkpath(QStringLiteral(".")));
    // Its destructor runs on each way out, failed checks included. A folder left behind would
    // change which scripts later windows offer, and would stop this test at its first check next
    // time.
    struct Removal {
        QDir share;
        ~Removal() { share.removeRecursively(); }
    } removal{QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../share"))};
    QFile shipped(installed.filePath(QStringLiteral("shipped.lua")));
    QVERIFY(shipped.open(QIODevice::WriteOnly));
    shipped.close();

    // A scripts folder in the working directory wins.
    MakeWindow();
    QCOMPARE(ListEntries(window->ControlAs<QListWidget>(AvailableScripts)),
             (QStringList{QStringLiteral("Alpha.lua"), QStringLiteral("beta.lua"), QStringLiteral("sub"),
                          QStringLiteral("zeta.lua")}));
    // A relative name: the folder is the one in the working directory.
    QCOMPARE(window->CurrentSettings().scriptFolder, std::string("scripts"));

    // The current directory now has no scripts folder, so a window opened from here on must turn
    // to the installed one.
    QVERIFY(QDir(workDirectory->filePath(QStringLiteral("scripts"))).removeRecursively());
    MakeWindow();
    QCOMPARE(ListEntries(window->ControlAs<QListWidget>(AvailableScripts)), QStringList{QStringLiteral("shipped.lua")});
    AddScriptNamed(QStringLiteral("shipped.lua"));
    const BatchSettings settings = window->CurrentSettings();
    QCOMPARE(settings.scripts, std::vector<std::string>{"shipped.lua"});
    // Compared as QDir objects, which are equal when they lead to the same existing folder. The
    // setting may thus still contain the "..", or spell the path in another way.
    QCOMPARE(QDir(QFile::decodeName(QByteArray::fromStdString(settings.scriptFolder))), installed);
}

void MainWindowTest::closingDuringJobStopsAfterCurrentFile_data()
{
    // Both ways of closing have to wait for the current file, so one test takes them in turn.
    QTest::addColumn<bool>("byQuitShortcut");
    QTest::newRow("close") << false;
    QTest::newRow("File > Quit") << true;
}

void MainWindowTest::closingDuringJobStopsAfterCurrentFile()
{
    QFETCH(bool, byQuitShortcut);
    // The first source is a pipe: the job blocks inside that file until the
    // test writes to it, which pins the moment of the close request.
    Click(FormatBmp);
    const QString pipePath = SourcePath("pipe.txt");
    const QByteArray pipeName = QFile::encodeName(pipePath);
    // The pipe must exist before the drop, and comes first in it, so that the job meets it before
    // the two real pictures.
    QCOMPARE(mkfifo(pipeName.constData(), 0600), 0);
    WriteBmp(SourcePath("second.bmp"), 4, 4);
    WriteBmp(SourcePath("third.bmp"), 4, 4);

    QVERIFY(DragAndDropFiles(window.get(), {pipePath, SourcePath("second.bmp"), SourcePath("third.bmp")}));

    // A non-blocking open for writing succeeds once the job has the pipe
    // open. The macro tests its condition once more at the end: open once.
    int writer = -1;
    QTRY_VERIFY_WITH_TIMEOUT(writer >= 0 || (writer = open(pipeName.constData(), O_WRONLY | O_NONBLOCK)) >= 0, 30000);
    if (byQuitShortcut)
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    else
        QVERIFY(!window->close());
    // The request is noted but not yet followed: the window stays until the file in hand has
    // ended.
    QVERIFY(window->isVisible());
    QVERIFY(window->IsConverting());

    {
        // Let the current file end.
        const PipeServer server(pipeName, writer);
        // The pipe may be opened more than once while its content is tried, and the server answers
        // each reader, so the job cannot get stuck on a later one. The window hides by itself when
        // the job has ended, without a second request. Leaving the block ends the server.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 30000);
    }

    QVERIFY(!window->IsConverting());
    QDir work(workDirectory->path());
    QVERIFY(!work.exists(QStringLiteral("second.bmp")));
    QVERIFY(!work.exists(QStringLiteral("third.bmp")));
    auto* list = window->ControlAs<QTreeWidget>(FileList);
    // The few bytes from the pipe are no picture, so the first row ends as a failure. The row
    // after it was never started and has no tooltip at all.
    QVERIFY(list->topLevelItem(0)->toolTip(0).startsWith(QStringLiteral("Not converted")));
    QVERIFY(list->topLevelItem(1)->toolTip(0).isEmpty());
    // One file is done with, and the bar did not run on to the end.
    QCOMPARE(window->ControlAs<QProgressBar>(FilesProgress)->value(), 1);
}

void MainWindowTest::addFilesFromFileMenu()
{
    Click(FormatBmp);
    WriteBmp(SourcePath("b.bmp"), 4, 4);
    WriteBmp(SourcePath("a.bmp"), 4, 4);
    // The function given to the window refers to this variable, so changing it changes what the
    // next chooser returns. An empty list stands for Cancel.
    QStringList answer;
    QStringList offeredFolders;
    QWidget* askedBy = nullptr;
    SourceDialogs dialogs;
    // Records the folder offered before it answers, so a cancelled chooser is counted too. It
    // refers to locals of this test, so it must not be called once the test has returned.
    dialogs.chooseFiles = [&](QWidget* parent, const QString& folder) {
        askedBy = parent;
        offeredFolders.append(folder);
        return answer;
    };
    window->SetSourceDialogs(dialogs);

    // Cancelled: nothing happens.
    Command(AddFilesCommand)->trigger();
    QCOMPARE(offeredFolders, QStringList{QDir::currentPath()});
    // The window passes itself as the parent, so that the chooser belongs to it.
    QCOMPARE(askedBy, window.get());
    QVERIFY(!window->IsConverting());
    QCOMPARE(window->ControlAs<QLabel>(FileCount)->text(), QStringLiteral("0"));

    // The files chosen are converted as a drop of them would be (Ctrl+O
    // asks too).
    answer = QStringList{SourcePath("b.bmp"), SourcePath("a.bmp")};
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    // The second entry proves that the shortcut reached the same chooser.
    QCOMPARE(offeredFolders.size(), 2);
    QVERIFY(window->IsConverting());
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsConverting(), 30000);
    // In the order the chooser gave them, b before a.
    QCOMPARE(DisplayedText(window->Control(FileList)), answer.join(QLatin1Char('|')));
    QCOMPARE(window->ControlAs<QLabel>(FileCount)->text(), QStringLiteral("2"));
    QDir work(workDirectory->path());
    QVERIFY(work.exists(QStringLiteral("a.bmp")) && work.exists(QStringLiteral("b.bmp")));

    // The next chooser starts where the last files came from.
    answer.clear();
    Command(AddFilesCommand)->trigger();
    // The last call was cancelled, yet the folder it was offered had already been recorded.
    QCOMPARE(offeredFolders.last(), workDirectory->filePath(QStringLiteral("sources")));
}

void MainWindowTest::addFolderFromFileMenu()
{
    Click(FormatBmp);
    QDir work(workDirectory->path());
    QVERIFY(work.mkpath(QStringLiteral("sources/album/day 1")));
    QVERIFY(work.mkpath(QStringLiteral("sources/empty")));
    WriteBmp(SourcePath("album/day 1/x.bmp"), 4, 4);
    WriteBmp(SourcePath("album/y.bmp"), 4, 4);
    // An empty string will stand for Cancel here, where the chooser for files used an empty list.
    QString answer = SourcePath("album");
    QStringList offeredFolders;
    SourceDialogs dialogs;
    dialogs.chooseFolder = [&](QWidget*, const QString& folder) {
        offeredFolders.append(folder);
        return answer;
    };
    window->SetSourceDialogs(dialogs);

    // Its images are converted with their tree mirrored (Ctrl+Shift+O).
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(offeredFolders, QStringList{QDir::currentPath()});
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsConverting(), 30000);
    const QStringList listed{SourcePath("album/day 1/x.bmp"), SourcePath("album/y.bmp")};
    QCOMPARE(DisplayedText(window->Control(FileList)), listed.join(QLatin1Char('|')));
    // The folder inside the album is made again in the output, but the album's own name is not
    // part of the path.
    QVERIFY(work.exists(QStringLiteral("day 1/x.bmp")));
    QVERIFY(work.exists(QStringLiteral("y.bmp")));
    QVERIFY(!work.exists(QStringLiteral("x.bmp")));

    // A folder without images starts nothing and says so; the next chooser
    // starts beside the folder chosen last.
    answer = SourcePath("empty");
    Command(AddFolderCommand)->trigger();
    // The last folder chosen was sources/album, so its parent is offered, where the next album is
    // likely to be.
    QCOMPARE(offeredFolders.last(), workDirectory->filePath(QStringLiteral("sources")));
    QVERIFY(!window->IsConverting());
    QCOMPARE(JobLineText(), QStringLiteral("No image files in ") + QDir::toNativeSeparators(answer));
    // The rows of the finished job stay, as no new one has begun.
    QCOMPARE(DisplayedText(window->Control(FileList)), listed.join(QLatin1Char('|')));

    // Cancelled: nothing happens.
    answer.clear();
    Command(AddFolderCommand)->trigger();
    QVERIFY(!window->IsConverting());
    // The message from the attempt before must still be there: a cancelled chooser does not touch
    // the line.
    QCOMPARE(JobLineText(), QStringLiteral("No image files in ") + QDir::toNativeSeparators(SourcePath("empty")));
}

void MainWindowTest::skipThumbnailsAlreadyMadeFromFileMenu()
{
    QAction* skip = Command(SkipMadeCommand);
    QVERIFY(skip);
    QVERIFY(skip->isCheckable());
    QVERIFY(!skip->isChecked());
    QVERIFY(window->menuBar()->actions().first()->menu()->actions().contains(skip));
    Click(FormatBmp);
    WriteSolidBmp(SourcePath("red.bmp"), 40, 20, QColor(200, 30, 10));
    WriteSolidBmp(SourcePath("blue.bmp"), 20, 40, QColor(10, 30, 200));
    const QStringList sources{SourcePath("red.bmp"), SourcePath("blue.bmp")};
    QDir work(workDirectory->path());
    // Sorted by name and limited to pictures in the top folder, so an extra file such as a "copy"
    // would appear in the comparison.
    const auto outputs = [&work] {
        return work.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
    };

    // Unchecked, a drop is as ever: no catalogue.
    DropAndWait(sources);
    QVERIFY(!work.exists(QStringLiteral(".plavenor")));
    QCOMPARE(outputs(), (QStringList{"blue.bmp", "red.bmp"}));
    // Clears the first results away. They are in no catalogue, and the next job should start with
    // an empty output folder.
    QVERIFY(work.remove(QStringLiteral("blue.bmp")) && work.remove(QStringLiteral("red.bmp")));

    skip->trigger();
    QVERIFY(skip->isChecked());
    DropAndWait(sources);
    // The catalogue is kept inside the output folder, in a hidden subfolder.
    QVERIFY(work.exists(QStringLiteral(".plavenor/catalogue.sqlite")));
    QCOMPARE(JobLineText(), QStringLiteral("Converted 2 of 2 files into ") + QDir::toNativeSeparators(work.path()));

    // Dropped again: nothing is made, and each row shows the thumbnail it has.
    DropAndWait(sources);
    QCOMPARE(outputs(), (QStringList{"blue.bmp", "red.bmp"}));
    // Files that are up to date are not counted as converted; they are named in brackets after the
    // folder.
    QCOMPARE(JobLineText(),
             QStringLiteral("Converted 0 of 2 files into ") + QDir::toNativeSeparators(work.path()) + " (2 up to date)");
    auto* list = window->ControlAs<QTreeWidget>(FileList);
    const QSize box = list->iconSize();
    const QPoint centre(box.width() / 2, box.height() / 2);
    for (int row = 0; row < 2; ++row)
        QCOMPARE(list->topLevelItem(row)->toolTip(0), QStringLiteral("up to date"));
    // Nothing was converted in this job, so the colours can only come from the thumbnails made
    // before.
    QCOMPARE(list->topLevelItem(0)->icon(0).pixmap(box).toImage().pixelColor(centre), QColor(200, 30, 10));
    QCOMPARE(list->topLevelItem(1)->icon(0).pixmap(box).toImage().pixelColor(centre), QColor(10, 30, 200));

    // A changed source is made again in place.
    QVERIFY(QFile::remove(SourcePath("red.bmp")));
    WriteSolidBmp(SourcePath("red.bmp"), 40, 20, QColor(20, 200, 10));
    DropAndWait(sources);
    // Still two names: the thumbnail was replaced, where an ordinary job would have added a copy
    // beside it.
    QCOMPARE(outputs(), (QStringList{"blue.bmp", "red.bmp"}));
    QVERIFY(JobLineText().startsWith(QStringLiteral("Converted 1 of 2 files")));
    QVERIFY(JobLineText().endsWith(QStringLiteral(" (1 up to date)")));
    QCOMPARE(list->topLevelItem(0)->icon(0).pixmap(box).toImage().pixelColor(centre), QColor(20, 200, 10));

    // It lasts while the window is open: a new one starts unchecked.
    MakeWindow();
    // The action is asked for again, because the earlier pointer belonged to the window that is
    // gone.
    QVERIFY(!Command(SkipMadeCommand)->isChecked());
}

void MainWindowTest::severalSizesFromFileMenu()
{
    QAction* sizes = Command(SizesCommand);
    QVERIFY(sizes);
    QVERIFY(window->CurrentSettings().sizes.empty());

    // The dialog takes the list as --size does.
    QTimer::singleShot(0, this, [] {
        // Runs inside the dialog's own event loop, as it was queued before the command opens the
        // dialog.
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->textValue(), QString());
        dialog->setTextValue(QStringLiteral("40x30, 16"));
        dialog->accept();
    });
    sizes->trigger();
    // A single number means a square box, so 16 becomes 16x16, and the space after the comma is
    // dropped.
    QCOMPARE(window->OutputSizes(), QStringLiteral("40x30,16x16"));
    const BatchSettings settings = window->CurrentSettings();
    QCOMPARE(settings.sizes, (std::vector<OutputBox>{{40, 30}, {16, 16}}));

    // A bad list changes nothing; one box goes into Width and Height.
    for (const char* bad : {"0x5", "40x", "40x30,,16", "abc", "70000"})
        QVERIFY2(!window->SetOutputSizes(QString::fromLatin1(bad)), bad);
    // Five refused lists later the sizes are still those from the dialog, so no list was taken in
    // part.
    QCOMPARE(window->OutputSizes(), QStringLiteral("40x30,16x16"));

    // Each file gets an output for each box, named after it, and its row's
    // tooltip lists them all.
    Click(FormatBmp);
    WriteSolidBmp(SourcePath("red.bmp"), 80, 40, QColor(200, 30, 10));
    DropAndWait({SourcePath("red.bmp")});
    QDir work(workDirectory->path());
    // The names carry the box asked for, not the size that results. 16x16 comes first because the
    // list is sorted by name.
    QCOMPARE(work.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name),
             (QStringList{"red-16x16.bmp", "red-40x30.bmp"}));
    // Each box only limits the picture: 80 x 40 is halved for 40x30 and becomes 40 x 20, and
    // divided by five for 16x16 it becomes 16 x 8.
    QCOMPARE(QImage(work.filePath(QStringLiteral("red-40x30.bmp"))).size(), QSize(40, 20));
    QCOMPARE(QImage(work.filePath(QStringLiteral("red-16x16.bmp"))).size(), QSize(16, 8));
    const QString tip = window->ControlAs<QTreeWidget>(FileList)->topLevelItem(0)->toolTip(0);
    // The tooltip has the outputs in the order of the sizes, 40x30 first and 16x16 at the end.
    QVERIFY2(tip.contains(QStringLiteral("red-40x30.bmp\n")) && tip.endsWith(QStringLiteral("red-16x16.bmp")),
             qPrintable(tip));

    // Skip Thumbnails Already Made keeps one thumbnail for each file: with
    // several sizes the job says so and touches nothing.
    Command(SkipMadeCommand)->trigger();
    // The job ends with a message instead of converting, so the wait is over quickly.
    DropAndWait({SourcePath("red.bmp")});
    QVERIFY2(JobLineText().contains(QStringLiteral("one thumbnail for each file")), qPrintable(JobLineText()));
    QVERIFY(!work.exists(QStringLiteral(".plavenor")));
    QCOMPARE(work.entryList({QStringLiteral("*.bmp")}, QDir::Files).size(), 2);
    // Switched off again, so that the checks below start from an ordinary window.
    Command(SkipMadeCommand)->trigger();

    // One box is no list: the list becomes empty, the two edits take the sides, and later jobs
    // make a single output for each file.
    QVERIFY(window->SetOutputSizes(QStringLiteral("64x48")));
    QCOMPARE(window->OutputSizes(), QString());
    QCOMPARE(window->ControlAs<QLineEdit>(WidthEdit)->text(), QStringLiteral("64"));
    QCOMPARE(window->ControlAs<QLineEdit>(HeightEdit)->text(), QStringLiteral("48"));
    QVERIFY(window->CurrentSettings().sizes.empty());

    // It lasts while the window is open.
    QVERIFY(window->SetOutputSizes(QStringLiteral("32,64")));
    MakeWindow();
    QCOMPARE(window->OutputSizes(), QString());
}

// Tries the shortcut and then the menu item. The first ends the window, so a new one is needed for
// the second.
void MainWindowTest::quitFromFileMenu()
{
    QVERIFY(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
    MakeWindow();
    Command(QuitCommand)->trigger();
    QVERIFY(!window->isVisible());
}

void MainWindowTest::stopEndsJobAfterCurrentFile_data()
{
    // The button and the Escape key have to lead to the same result. With no job running,
    // enterAndEscapeDoNothing() expects Escape to have no effect.
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Stop button") << false;
    QTest::newRow("Escape") << true;
}

void MainWindowTest::stopEndsJobAfterCurrentFile()
{
    QFETCH(bool, byEscape);
    // The script reports part of its file, then waits for the pipe: the job
    // is held inside its first file until the test writes to it.
    const QByteArray gate = QFile::encodeName(SourcePath("gate"));
    QCOMPARE(mkfifo(gate.constData(), 0600), 0);
    // The script reports 40 first, so there is progress to see while it waits at the pipe. Its
    // path is relative and is found from the working directory. It reads four bytes, exactly what
    // the test writes as "text".
    WriteScriptAndReopen(QStringLiteral("gate.lua"),
                         "SetProgress(40)\nlocal gate = io.open('sources/gate')\ngate:read(4)\ngate:close()\n");
    AddScriptNamed(QStringLiteral("gate.lua"));
    Click(FormatBmp);
    const QStringList sources{SourcePath("a.bmp"), SourcePath("b.bmp"), SourcePath("c.bmp")};
    for (const QString& source : sources)
        WriteBmp(source, 8, 8);
    auto* stop = window->ControlAs<QPushButton>(StopButton);
    QVERIFY(!stop->isEnabled());

    QVERIFY(DragAndDropFiles(window.get(), sources));
    int writer = -1;
    // Succeeds once the script has the pipe open for reading, so from then on the job is known to
    // be inside its first file.
    QTRY_VERIFY_WITH_TIMEOUT(writer >= 0 || (writer = open(gate.constData(), O_WRONLY | O_NONBLOCK)) >= 0, 30000);
    // Should a check fail, let the job go on so that it can end.
    bool served = false;
    // Runs on each way out of the test, before cleanup() destroys the window. Once the server has
    // the descriptor, the flag keeps it from being written and closed a second time here.
    const auto release = qScopeGuard([&] {
        if (!served) {
            (void)!write(writer, "text", 4);
            close(writer);
        }
    });

    // Inside the first file: the line names it, the lower bar shows the
    // share reported so far, Stop is live.
    QTRY_COMPARE(window->ControlAs<QLabel>(JobLine)->text(), QStringLiteral("file 1 of 3: a.bmp"));
    auto* fileBar = window->ControlAs<QProgressBar>(FileProgress);
    QTRY_VERIFY(fileBar->value() > 0);
    // Progress is above zero but not complete, since the file cannot end before the pipe is
    // served.
    QVERIFY(fileBar->value() < 100);
    QVERIFY(stop->isEnabled());
    if (byEscape)
        QTest::keyClick(window.get(), Qt::Key_Escape); // shows the button pressed a moment first
    else
        stop->click();
    // The button goes off as soon as the request is taken, and the job itself is still running in
    // its first file.
    QTRY_VERIFY(!stop->isEnabled());
    QVERIFY(window->IsConverting());

    // Set before the server starts, as from that line on the descriptor belongs to it.
    served = true;
    const PipeServer server(gate, writer);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsConverting(), 30000);
    // The current file was finished; the others were never started.
    QDir work(workDirectory->path());
    QVERIFY(work.exists(QStringLiteral("a.bmp")));
    QVERIFY(!work.exists(QStringLiteral("b.bmp")));
    QVERIFY(!work.exists(QStringLiteral("c.bmp")));
    auto* list = window->ControlAs<QTreeWidget>(FileList);
    QVERIFY(list->topLevelItem(0)->toolTip(0).startsWith(QStringLiteral("Written: a.bmp")));
    // No tooltip means that the row was never worked on.
    QVERIFY(list->topLevelItem(1)->toolTip(0).isEmpty());
    // Rows never done keep a clear icon as wide as a thumbnail, so all
    // names line up.
    for (int row = 0; row < 3; ++row)
        QCOMPARE(list->topLevelItem(row)->icon(0).actualSize(list->iconSize()), list->iconSize());
    // A point near the corner of the icon is fully clear, so this is an empty placeholder and no
    // picture.
    QCOMPARE(list->topLevelItem(2)->icon(0).pixmap(list->iconSize()).toImage().pixelColor(4, 4).alpha(), 0);
    // The line counts the one file that was finished and adds that the job was stopped; the two
    // files not started are not called failed.
    QCOMPARE(JobLineText(), QStringLiteral("Converted 1 of 3 files into %1; stopped")
                                .arg(QDir::toNativeSeparators(workDirectory->path())));
    QVERIFY(window->isVisible());
    QVERIFY(!stop->isEnabled());

    // The next job runs to its end.
    DropAndWait({sources[1], sources[2]});
    QVERIFY(work.exists(QStringLiteral("b.bmp")));
    QVERIFY(work.exists(QStringLiteral("c.bmp")));
    QCOMPARE(JobLineText(),
             QStringLiteral("Converted 2 of 2 files into %1").arg(QDir::toNativeSeparators(workDirectory->path())));
}

void MainWindowTest::writtenWithWarningsShowsTheMessages()
{
    // The script does nothing but raise an error whose text can be recognised in the tooltip.
    WriteScriptAndReopen(QStringLiteral("broken.lua"), "error('broken on purpose')\n");
    AddScriptNamed(QStringLiteral("broken.lua"));
    Click(FormatBmp);
    WriteSolidBmp(SourcePath("good.bmp"), 8, 8, QColor(0, 120, 0));
    DropAndWait({SourcePath("good.bmp")});

    const QTreeWidgetItem* row = window->ControlAs<QTreeWidget>(FileList)->topLevelItem(0);
    const QStringList lines = row->toolTip(0).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("Written with warnings: good.bmp"));
    // The heading and one message, so the error is reported once.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].contains(QStringLiteral("broken on purpose")), qPrintable(lines[1]));
    // Written all the same: its thumbnail, no reason line, not counted as failed.
    QCOMPARE(row->childCount(), 0);
    // The middle of a 16-pixel icon, which shows the picture itself and not a sign for failure.
    QCOMPARE(row->icon(0).pixmap(16).toImage().pixelColor(8, 8), QColor(0, 120, 0));
    QCOMPARE(JobLineText(),
             QStringLiteral("Converted 1 of 1 files into %1").arg(QDir::toNativeSeparators(workDirectory->path())));
}

void MainWindowTest::damagedJpegIsWrittenWithWarnings()
{
    std::vector<std::uint8_t> pixels(std::size_t{64} * 64 * 3);
    // Neighbouring values differ strongly, so the JPEG has plenty of image data after its headers
    // and the cut falls within it.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 13 + i / 7);
    const QString whole = SourcePath("whole.jpg");
    QVERIFY(SaveJPEG(QFile::encodeName(whole).toStdString(), 64, 64, 24, pixels.data(), 90));
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QFile cut(SourcePath("cut.jpg"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    // Keeps the first six tenths of the bytes: 3000 of a file of 5000. The headers remain readable
    // while the picture breaks off.
    cut.write(bytes.left(bytes.size() * 6 / 10));
    cut.close();

    // No format is clicked, so the output is a JPG under the same name in the output folder.
    DropAndWait({SourcePath("cut.jpg")});
    const QTreeWidgetItem* row = window->ControlAs<QTreeWidget>(FileList)->topLevelItem(0);
    const QStringList lines = row->toolTip(0).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("Written with warnings: cut.jpg"));
    QCOMPARE(lines.size(), 2);
    // The wording comes from the JPEG library and is passed on as it is.
    QVERIFY2(lines[1].contains(QStringLiteral("Premature end of JPEG file")), qPrintable(lines[1]));
    QCOMPARE(row->childCount(), 0);
    // A file written with warnings counts as converted, and no failures are mentioned.
    QCOMPARE(JobLineText(),
             QStringLiteral("Converted 1 of 1 files into %1").arg(QDir::toNativeSeparators(workDirectory->path())));
}

void MainWindowTest::outputFolderThatCannotBeMade()
{
    // An ordinary file takes the name, so no folder can be made below it.
    QFile taken(workDirectory->filePath(QStringLiteral("taken")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    // Nothing is created at this point; the trouble shows when a job needs the folder.
    window->SetOutputFolder(workDirectory->filePath(QStringLiteral("taken/thumbs")));
    WriteBmp(SourcePath("one.bmp"), 4, 4);
    DropAndWait({SourcePath("one.bmp")});
    QVERIFY2(JobLineText().startsWith(QStringLiteral("Not converted: cannot create output folder")),
             qPrintable(JobLineText()));
    // The job never got going, yet the window has to come back to its idle state.
    QVERIFY(window->Control(FormatJpg)->isEnabled());
    QVERIFY(!window->Control(StopButton)->isEnabled());
}

void MainWindowTest::aboutFromHelpMenu()
{
    QAction* about = window->findChild<QAction*>(ControlObjectName(AboutCommand));
    QVERIFY(about);

    // Filled while the box is open and checked after it has closed. A failed QVERIFY inside the
    // queued function would return from that function only and leave the box open.
    QString title;
    QStringList texts;
    bool iconShown = false;
    bool stayedAfterEscape = false;
    bool closedByEnter = false;
    QTimer::singleShot(0, this, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        title = box->windowTitle();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            // A label with a picture is the icon; the others are kept in the order found.
            if (!label->pixmap().isNull())
                iconShown = true;
            else
                texts.append(label->text());
        }
        // Escape has to come first: the box must still be open for Enter to be tried.
        QTest::keyClick(box, Qt::Key_Escape);
        stayedAfterEscape = box->isVisible();
        QTest::keyClick(box, Qt::Key_Return);
        closedByEnter = !box->isVisible();
        // If Enter did not work the box is closed here, because trigger() below returns only when
        // the box has gone.
        if (box->isVisible())
            box->close();
    });
    about->trigger();

    QCOMPARE(title, QStringLiteral("About Plavenor"));
    QVERIFY(iconShown);
    // Each caption is followed by its value; the libraries follow Qt.
    const QString captioned[][2] = {{QStringLiteral("Program:"), QStringLiteral("Plavenor")},
                                    {QStringLiteral("Version:"), QStringLiteral(PLAVENOR_VERSION)},
                                    {QStringLiteral("Built:"), QString::fromStdString(PlavenorBuildDate())},
                                    {QStringLiteral("Libraries:"), QStringLiteral("Qt ") + qVersion()}};
    for (const auto& [caption, value] : captioned) {
        // The value is expected directly after its caption in the list, so this depends on the
        // order in which the box creates its labels.
        const qsizetype at = texts.indexOf(caption);
        QVERIFY2(at >= 0, qPrintable(caption));
        QVERIFY(at + 1 < texts.size());
        QCOMPARE(texts[at + 1], value);
    }
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(QString::fromStdString(PlavenorBuildDate())).hasMatch());
    for (const LibraryVersion& library : CoreLibraryVersions())
        QVERIFY2(texts.contains(QString::fromStdString(library.name + " " + library.version)), library.name.c_str());
    // Four captions with four values make eight, and each library adds one line. A label beyond
    // these would fail the test.
    QCOMPARE(texts.size(), 2 * 4 + int(CoreLibraryVersions().size()));
    // Nothing invented: no address, no web site.
    for (const QString& text : texts)
        QVERIFY2(!text.contains(QLatin1Char('@')) && !text.contains(QStringLiteral("example.")), qPrintable(text));
    QVERIFY(stayedAfterEscape);
    QVERIFY(closedByEnter);
}

void MainWindowTest::aboutBoxKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");

    // Both Enter keys close the box. Space does not, as the key goes to the box itself and not to
    // its button.
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << false;
    QTest::newRow("letter") << int(Qt::Key_A) << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << false;
}

void MainWindowTest::aboutBoxKeys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);

    CAboutDialog box(window.get());
    // Shown without a modal loop, so the test goes on and can send the key itself.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::keyClick(&box, Qt::Key(key));
    QCOMPARE(box.isVisible(), !closes);
    // The close button always ends it.
    if (box.isVisible()) {
        // Boxes that ignored the key must still close in the ordinary way, and none stays open for
        // the next row.
        QVERIFY(box.close());
        QVERIFY(!box.isVisible());
    }
}

void MainWindowTest::aboutBoxCloseButton()
{
    // A new box for each way of pressing the button, since the first one is closed by then.
    for (const bool bySpace : {false, true}) {
        CAboutDialog box(window.get());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QPushButton* close = buttons.first();
        QCOMPARE(close->text(), QStringLiteral("Close"));
        // Being the default button is what lets Enter reach it wherever the focus is.
        QVERIFY(close->isDefault());
        // Inside the box, below every line of text.
        QVERIFY(box.rect().contains(close->geometry()));
        // Compares edges in the same coordinates, as both geometries are taken relative to their
        // parent.
        for (const QLabel* label : box.findChildren<QLabel*>())
            QVERIFY2(label->geometry().bottom() < close->geometry().top(), qPrintable(label->text()));
        if (bySpace)
            QTest::keyClick(close, Qt::Key_Space);
        else
            close->click();
        QVERIFY(!box.isVisible());
        // Closing by the button counts as accepting, so a caller that runs the box modally gets
        // that result.
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }
}

// Supplies main() with a QApplication and runs the tests of this class. The include after it
// brings in the meta-object code for the Q_OBJECT classes declared in this source file, without
// which the program would not link.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
