/*
 * Runs the main window: it builds the widgets from the control table, keeps dependent controls
 * consistent, and turns chosen or dropped paths into one conversion job at a time. StartJob takes
 * a snapshot of the settings, lists the files and locks the controls; RunJob then converts on a
 * worker thread. The observer's signals come back as queued calls that update rows, counters and
 * progress bars, and OnConversionFinished unlocks the controls and shows the summary. The
 * converting flag guards this cycle, and a row's index in the file list is the file's index in the
 * job.
 */
#include "app/gui/MainWindow.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "app/BatchDriver.h"
#include "app/BatchSources.h"
#include "app/CatalogueRefused.h"
#include "app/CatalogueUpdate.h"
#include "app/OutputBoxList.h"
#include "app/OutputPath.h"
#include "app/gui/AboutDialog.h"
#include "app/gui/ControlFactory.h"
#include "app/gui/ControlIds.h"
#include "app/gui/ControlTable.h"
#include "app/gui/DialogUnits.h"
#include "app/gui/ProjectIcons.h"
#include "app/gui/ThumbnailIcon.h"
#include "app/gui/WindowBatchObserver.h"
#include "script/ScriptFolder.h"
#include "script/ScriptList.h"

using namespace ControlId;

namespace {

// Slider positions 0 to 20 stand for quality 0 to 100 in steps of 5, so the default position 15
// means quality 75.
constexpr int qualityPositions = 20;
constexpr int qualityPerPosition = 5;
constexpr int defaultQualityPosition = 15;

struct FormatButton {
    int number;
    ImageFormatId format;
};

// The order in which a checked button decides the output format.
constexpr FormatButton formatButtons[] = {
    {FormatJpg, ImageFormatId::Jpeg}, {FormatBmp, ImageFormatId::Bmp},   {FormatPng, ImageFormatId::Png},
    {FormatTga, ImageFormatId::Tga},  {FormatTif, ImageFormatId::Tiff},  {FormatWebp, ImageFormatId::WebP},
    {FormatAvif, ImageFormatId::Avif},
};

// The four sizing boxes: at most one of them is checked.
constexpr int sizingModes[] = {WidthAuto, HeightAuto, AutoFit, Stretch};

// Paths of the local files among the dropped URLs, in drop order.
QStringList LocalPaths(const QMimeData* mime)
{
    QStringList paths;
    // Missing data and data without URLs both give an empty list, which the drag and drop handlers
    // answer by ignoring the event.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

// This function and the next are the crossing between Qt strings and the byte strings used by the
// batch code. Both directions have to use the file system encoding, or names outside ASCII would
// no longer match the files on disk.
std::string ToFileSystemName(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString FromFileSystemName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

// The role of a finished row's data that holds the absolute path written.
constexpr int writtenPathRole = Qt::UserRole;

// An edit's value: its digits as an unsigned number, 0 for anything else.
std::uint32_t ReadUnsigned(const QLineEdit* edit)
{
    // The conversion fails on an empty edit and on a number too large for 32 bits, such as
    // 4294967296, and both read as 0. The digit validator lets either be typed.
    bool ok = false;
    const uint value = edit->text().toUInt(&ok, 10);
    return ok ? value : 0;
}

QString NotConverted(const QString& reason) { return QStringLiteral("Not converted: ") + reason; }

QString DescribeOutcome(const QStringList& writtenFiles, const QString& failureReason, const QStringList& messages)
{
    QStringList lines;
    // Several outputs of one file: one a line.
    const QString written = writtenFiles.size() > 1 ? QLatin1Char('\n') + writtenFiles.join(QLatin1Char('\n'))
                                                    : writtenFiles.join(QStringLiteral(", "));
    // An empty list of written files is what marks a failure; the failure reason is not looked at
    // otherwise. Messages turn a success into one with warnings, and they are appended in each of
    // the three cases.
    if (writtenFiles.isEmpty())
        lines.append(NotConverted(failureReason));
    else if (messages.isEmpty())
        lines.append(QStringLiteral("Written: ") + written);
    else
        lines.append(QStringLiteral("Written with warnings: ") + written);
    lines.append(messages);
    return lines.join(QLatin1Char('\n'));
}

// `text` in `label`, cut in the middle to `room` pixels; the tooltip has it
// whole.
void ShowElided(QLabel* label, const QString& text, int room)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    label->setToolTip(text);
}

// Which controls stay live while a job runs: those that show its progress or
// end it, and the file list, which can be scrolled and opened meanwhile.
bool StaysLiveDuringJob(const ControlLayout& control)
{
    // The answer decides a control's parent in CreateControls, and with it whether disabling the
    // panel reaches the control.
    return control.kind == ControlKind::ProgressBar || control.number == StopButton || control.number == JobLine ||
           control.number == FileList;
}

} // namespace

// The steps depend on their order. Controls must exist before ConnectCommands and ApplyDefaults
// look them up, and the size is fixed once the menu, controls and status line can contribute to
// the size hint. Centring comes last because it uses the final size.
CMainWindow::CMainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      observer(new CWindowBatchObserver(this))
{
    setWindowTitle(QStringLiteral("Plavenor"));
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    CreateMenu();
    CreateControls();
    ConnectCommands();
    ApplyDefaults();
    FillAvailableScripts();
    setFixedSize(sizeHint());
    CentreOnScreen();
}

CMainWindow::~CMainWindow()
{
    // The worker holds a plain pointer to the observer, a child that is deleted with the window,
    // so the destructor may not return while a job runs. Asking it to stop first keeps the wait
    // short.
    if (jobWatcher.isRunning()) {
        observer->RequestStop();
        jobWatcher.waitForFinished();
    }
}

// Searches the whole widget tree for the object name and gives null when nothing carries it. The
// setters below use the result unchecked, so they may only be given numbers of existing widgets.
// Menu actions are not widgets and have to be looked up as QAction.
QWidget* CMainWindow::Control(int number) const { return findChild<QWidget*>(ControlObjectName(number)); }

void CMainWindow::CreateMenu()
{
    // Builds one menu entry and connects it to a member function of the window. The action carries
    // its command number as its object name, which is how SetJobControlsEnabled finds it again; an
    // empty key sequence means no shortcut.
    const auto addCommand = [this](QMenu* menu, int number, const QString& text, const QKeySequence& shortcut,
                                   auto command) {
        QAction* action = menu->addAction(text);
        action->setObjectName(ControlObjectName(number));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, command);
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    addCommand(file, AddFilesCommand, QStringLiteral("Add Files\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O),
               &CMainWindow::AddFiles);
    addCommand(file, AddFolderCommand, QStringLiteral("Add Folder\u2026"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), &CMainWindow::AddFolder);
    file->addSeparator();
    addCommand(file, OutputFolderCommand, QStringLiteral("Output Folder\u2026"), QKeySequence(),
               &CMainWindow::ChooseOutputFolder);
    addCommand(file, OpenOutputFolderCommand, QStringLiteral("Open Output Folder"), QKeySequence(),
               &CMainWindow::OpenOutputFolder);
    addCommand(file, SizesCommand, QStringLiteral("Sizes\u2026"), QKeySequence(), &CMainWindow::ChooseSizes);
    // Off at every start, as every other setting.
    skipMadeAction = file->addAction(QStringLiteral("Skip Thumbnails Already Made"));
    // The check mark is read once, when RunJob starts. The action stays enabled during a job, so a
    // change made then counts for the next job.
    skipMadeAction->setObjectName(ControlObjectName(SkipMadeCommand));
    skipMadeAction->setCheckable(true);
    file->addSeparator();
    // Closing, so a job still running ends after its current file first.
    addCommand(file, QuitCommand, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &QWidget::close);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    addCommand(help, AboutCommand, QStringLiteral("About"), QKeySequence(), &CMainWindow::ShowAbout);
}

void CMainWindow::CreateControls()
{
    const CDialogUnits units(font());
    auto* central = new QWidget(this);
    central->setFixedSize(units.ToPixels(MainWindowWidthUnits, MainWindowHeightUnits));
    setCentralWidget(central);

    // Everything that takes input lives on one panel, so a job can disable
    // it in one step while the progress bars stay lit; each control's own
    // enabled state comes back with the panel.
    controlPanel = new QWidget(central);
    // The panel covers the central widget exactly, so table coordinates mean the same place under
    // either parent. It is created first and therefore lies beneath the controls placed directly
    // on the central widget; created later, it would cover the progress bars, the file list and
    // the Stop button.
    controlPanel->setGeometry(central->rect());
    for (const ControlLayout& control : MainWindowControls())
        CreateControl(control, units, StaysLiveDuringJob(control) ? central : controlPanel);

    // Below the fixed controls; long paths are elided in the middle, the
    // tooltip has the whole path.
    outputFolderLine = new QLabel(this);
    outputFolderLine->setObjectName(ControlObjectName(OutputFolderLine));
    // Ignoring the label's own width keeps a long folder path from widening the window, whose
    // fixed size is taken from its size hint.
    outputFolderLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(outputFolderLine, 1);
    ShowOutputFolder();
}

void CMainWindow::ConnectCommands()
{
    // Each button's id in the group is its control number, so OnFormatChosen receives a number it
    // can compare with the ControlId values. The group also keeps the formats exclusive.
    auto* formats = new QButtonGroup(this);
    for (const FormatButton& button : formatButtons)
        formats->addButton(ControlAs<QAbstractButton>(button.number), button.number);
    connect(formats, &QButtonGroup::idClicked, this, &CMainWindow::OnFormatChosen);

    // The handlers listen to clicked, which a call to setChecked does not emit.
    // OnSizingModeClicked can therefore uncheck the other boxes without setting off their
    // handlers; with toggled it would call itself again through each box it clears.
    for (int number : sizingModes)
        connect(ControlAs<QAbstractButton>(number), &QAbstractButton::clicked, this,
                [this, number] { OnSizingModeClicked(number); });
    for (int number : {Sharpen, Blur})
        connect(ControlAs<QAbstractButton>(number), &QAbstractButton::clicked, this,
                [this, number] { OnFilterClicked(number); });

    connect(ControlAs<QAbstractButton>(AddScript), &QAbstractButton::clicked, this, &CMainWindow::OnAddScript);
    connect(ControlAs<QAbstractButton>(RemoveScript), &QAbstractButton::clicked, this, &CMainWindow::OnRemoveScript);
    connect(ControlAs<QSlider>(QualitySlider), &QSlider::valueChanged, this, &CMainWindow::OnQualityMoved);

    auto* filesBar = ControlAs<QProgressBar>(FilesProgress);
    auto* fileBar = ControlAs<QProgressBar>(FileProgress);
    // ConvertFiles drives the observer from a worker thread, while widgets may be touched only on
    // the thread of the window. The queued connections make each signal an event that the window's
    // own thread handles.
    connect(observer, &CWindowBatchObserver::FilesRangeChanged, filesBar,
            [filesBar](int fileCount) { filesBar->setRange(0, fileCount); }, Qt::QueuedConnection);
    connect(observer, &CWindowBatchObserver::FilesPositionChanged, this, &CMainWindow::OnFilesPositionChanged,
            Qt::QueuedConnection);
    connect(observer, &CWindowBatchObserver::FileProgressChanged, fileBar, &QProgressBar::setValue,
            Qt::QueuedConnection);
    connect(observer, &CWindowBatchObserver::FileReported, this, &CMainWindow::OnFileReported, Qt::QueuedConnection);
    connect(observer, &CWindowBatchObserver::FileUpToDate, this, &CMainWindow::OnFileUpToDate, Qt::QueuedConnection);
    connect(observer, &CWindowBatchObserver::DiskFull, this, [this] { diskFull = true; }, Qt::QueuedConnection);
    connect(&jobWatcher, &QFutureWatcher<QString>::finished, this, &CMainWindow::OnConversionFinished);
    connect(ControlAs<QAbstractButton>(StopButton), &QAbstractButton::clicked, this, &CMainWindow::StopJob);
    connect(ControlAs<QTreeWidget>(FileList), &QTreeWidget::itemDoubleClicked, this, &CMainWindow::OpenWrittenFile);
}

void CMainWindow::ApplyDefaults()
{
    // Setting a check mark from code runs none of the click handlers, so the states that go with
    // the defaults are set by hand. JPG keeps the quality controls enabled but rules out Force
    // RGBA, and Auto Fit uses both edits, which are enabled from the start.
    SetChecked(FormatJpg, true);
    auto* quality = ControlAs<QSlider>(QualitySlider);
    quality->setRange(0, qualityPositions);
    quality->setPageStep(qualityPositions / 5);
    quality->setValue(defaultQualityPosition);
    // The slider announces only a changed value, so the label is filled explicitly and does not
    // depend on the default differing from the slider's initial position.
    OnQualityMoved(quality->value());
    ControlAs<QLineEdit>(WidthEdit)->setText(QStringLiteral("100"));
    ControlAs<QLineEdit>(HeightEdit)->setText(QStringLiteral("75"));
    SetChecked(AutoFit, true);
    SetEnabled(ForceRgba, false);
    ControlAs<QAbstractButton>(AddScript)->setIcon(AddScriptIcon());
    ControlAs<QAbstractButton>(RemoveScript)->setIcon(RemoveScriptIcon());
    auto* stop = ControlAs<QAbstractButton>(StopButton);
    // A disabled button does not react to its shortcut, so Escape stops a job only while the
    // button is enabled.
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    stop->setEnabled(false);
}

void CMainWindow::FillAvailableScripts()
{
    // Without a scripts folder here, offer the examples installed beside
    // the program (PREFIX/share/plavenor/scripts), as plavenor-batch does.
    scriptFolder = FindScriptFolder(RunningProgramFolder());
    auto* available = ControlAs<QListWidget>(AvailableScripts);
    for (const std::string& name : FillScriptList(scriptFolder))
        available->addItem(FromFileSystemName(name));
}

void CMainWindow::CentreOnScreen()
{
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void CMainWindow::OnFormatChosen(int number)
{
    const bool lossy = number == FormatJpg || number == FormatWebp || number == FormatAvif;
    // Disabling the quality controls leaves the slider's value alone, so it is still there when
    // the user returns to a lossy format.
    for (int qualityControl : {QualityLabel, QualitySlider, QualityValue})
        SetEnabled(qualityControl, lossy);
    // Only formats that store alpha offer four channels.
    const bool alphaFormat = number == FormatPng || number == FormatTga || number == FormatTif ||
                             number == FormatWebp || number == FormatAvif;
    SetEnabled(ForceRgba, alphaFormat);
    // CurrentSettings reads the check mark whether or not the box is enabled, so a box that was
    // merely disabled would still ask for four channels in a JPG or BMP job.
    if (!alphaFormat)
        SetChecked(ForceRgba, false);
}

void CMainWindow::OnSizingModeClicked(int number)
{
    // Clicking the checked box again clears it and leaves no mode at all; both edits are then
    // disabled, though their numbers still go into the settings. With the automatic width checked,
    // only the height can be edited.
    for (int mode : sizingModes)
        if (mode != number)
            SetChecked(mode, false);
    // An edit is enabled exactly when the checked mode uses its value.
    const bool on = IsChecked(number);
    SetEnabled(WidthEdit, on && number != WidthAuto);
    SetEnabled(HeightEdit, on && number != HeightAuto);
}

void CMainWindow::OnFilterClicked(int number)
{
    // While one filter is checked the other cannot be clicked, so the two are never on together.
    // Unchecking the first makes the other available again.
    const int other = number == Sharpen ? Blur : Sharpen;
    SetEnabled(other, !IsChecked(number));
}

void CMainWindow::OnAddScript()
{
    const QList<QListWidgetItem*> selected = ControlAs<QListWidget>(AvailableScripts)->selectedItems();
    // The entry is copied and stays in the available list, so a script can be chosen more than
    // once. New entries go to the end.
    if (!selected.isEmpty())
        ControlAs<QListWidget>(ChosenScripts)->addItem(selected.first()->text());
}

void CMainWindow::OnRemoveScript()
{
    auto* chosen = ControlAs<QListWidget>(ChosenScripts);
    const QList<QListWidgetItem*> selected = chosen->selectedItems();
    if (selected.isEmpty())
        return;
    int row = chosen->row(selected.first());
    // takeItem hands the entry over to the caller, so it must be deleted here. After the last of
    // three entries, row 2, is removed, two remain and row 1 is selected; after the only entry is
    // removed the row becomes -1 and nothing is selected.
    delete chosen->takeItem(row);
    // Keep a selection on the entry that moved into the gap, or on the new
    // last entry, so repeated clicks keep removing.
    row = std::min(row, chosen->count() - 1);
    if (row >= 0)
        chosen->setCurrentRow(row);
}

void CMainWindow::OnQualityMoved(int position)
{
    SetLabelNumber(QualityValue, position * qualityPerPosition);
}

void CMainWindow::ShowAbout()
{
    CAboutDialog about(this);
    about.exec();
}

QString CMainWindow::OutputFolder() const
{
    // An empty member means that no folder was chosen, and the working directory is looked up at
    // each call. The settings get the member as it is, so this absolute form is for display,
    // dialogs and opening the folder.
    return outputFolder.isEmpty() ? QDir::currentPath() : QDir(outputFolder).absolutePath();
}

void CMainWindow::SetOutputFolder(const QString& folder)
{
    outputFolder = folder;
    ShowOutputFolder();
}

void CMainWindow::ShowOutputFolder()
{
    const QString text = QStringLiteral("Thumbnails go to: ") + QDir::toNativeSeparators(OutputFolder());
    ShowElided(outputFolderLine, text, centralWidget() ? centralWidget()->width() - 8 : 400);
}

void CMainWindow::ShowJobLine(const QString& text)
{
    auto* line = ControlAs<QLabel>(JobLine);
    ShowElided(line, text, line->width());
}

QString CMainWindow::SourceFolderToOffer() const
{
    return sourceFolder.isEmpty() ? QDir::currentPath() : sourceFolder;
}

void CMainWindow::AddFiles()
{
    const QStringList chosen = sourceDialogs.chooseFiles(this, SourceFolderToOffer());
    if (chosen.isEmpty())
        return;
    // Remembered before the job starts, so the next dialog opens here even if StartJob refuses the
    // files.
    sourceFolder = QFileInfo(chosen.first()).absolutePath();
    StartJob(chosen);
}

void CMainWindow::AddFolder()
{
    const QString chosen = sourceDialogs.chooseFolder(this, SourceFolderToOffer());
    if (chosen.isEmpty())
        return;
    // Next time start beside it, where its sibling folders are.
    sourceFolder = QFileInfo(chosen).absolutePath();
    // The command is disabled during a job, so a refusal here means that the folder yielded no
    // files to convert. Without the message the window would show no reaction.
    if (!StartJob({chosen}))
        ShowJobLine(QStringLiteral("No image files in ") + QDir::toNativeSeparators(chosen));
}

void CMainWindow::ChooseOutputFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Output Folder"), OutputFolder());
    if (!chosen.isEmpty())
        SetOutputFolder(chosen);
}

void CMainWindow::OpenOutputFolder() { QDesktopServices::openUrl(QUrl::fromLocalFile(OutputFolder())); }

void CMainWindow::OpenWrittenFile(QTreeWidgetItem* item)
{
    // Rows still waiting, failed rows and the reason lines below them carry no path, so a
    // double-click on them does nothing.
    const QString written = item ? item->data(0, writtenPathRole).toString() : QString();
    if (!written.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(written));
}

BatchSettings CMainWindow::CurrentSettings() const
{
    // Gathers the state of the controls into a value of its own, which later clicks cannot change.
    // Disabled controls are read too, so each handler has to leave them with values that do no
    // harm.
    BatchSettings settings;
    for (const FormatButton& button : formatButtons) {
        if (IsChecked(button.number)) {
            settings.outputFormat = button.format;
            break;
        }
    }
    settings.quality = ControlAs<QSlider>(QualitySlider)->value() * qualityPerPosition;
    settings.width = ReadUnsigned(ControlAs<QLineEdit>(WidthEdit));
    settings.height = ReadUnsigned(ControlAs<QLineEdit>(HeightEdit));
    settings.autoWidth = IsChecked(WidthAuto);
    settings.autoHeight = IsChecked(HeightAuto);
    settings.autoFit = IsChecked(AutoFit);
    settings.stretch = IsChecked(Stretch);
    settings.autoCrop = IsChecked(AutoCrop);
    settings.forceRGBA = IsChecked(ForceRgba);
    // Boxes from the Sizes dialog take precedence over the two edits, and width and height are
    // then those of the last box. For 160x120,320x240 they become 320 and 240.
    if (!outputBoxes.empty()) {
        settings.sizes = outputBoxes;
        settings.width = outputBoxes.back().width;
        settings.height = outputBoxes.back().height;
    }
    settings.sharpen = IsChecked(Sharpen);
    settings.blur = IsChecked(Blur);
    const auto* chosen = ControlAs<QListWidget>(ChosenScripts);
    for (int row = 0; row < chosen->count(); ++row)
        settings.scripts.push_back(ToFileSystemName(chosen->item(row)->text()));
    // One file per core; a job with scripts still runs one file at a time.
    settings.jobs = 0;
    settings.output.folder = ToFileSystemName(outputFolder);
    settings.scriptFolder = scriptFolder;
    return settings;
}

bool CMainWindow::SetOutputSizes(const QString& list)
{
    // Blanks may stand anywhere in what the user types: "160 x 120, 320x240" becomes
    // "160x120,320x240" before it is parsed.
    const QString trimmed = list.simplified().remove(QLatin1Char(' '));
    if (trimmed.isEmpty()) {
        outputBoxes.clear();
        return true;
    }
    const auto boxes = ParseOutputBoxList(trimmed.toStdString());
    // A refused list leaves the boxes and both edits as they were.
    if (!boxes)
        return false;
    // A single box is stored in the edits, not in outputBoxes. The list is cleared as well,
    // because a leftover from before would override the edits in CurrentSettings.
    if (boxes->size() == 1) {
        outputBoxes.clear();
        ControlAs<QLineEdit>(WidthEdit)->setText(QString::number(boxes->front().width));
        ControlAs<QLineEdit>(HeightEdit)->setText(QString::number(boxes->front().height));
        return true;
    }
    outputBoxes = *boxes;
    return true;
}

QString CMainWindow::OutputSizes() const { return QString::fromStdString(FormatOutputBoxList(outputBoxes)); }

void CMainWindow::ChooseSizes()
{
    QString list = OutputSizes();
    for (;;) {
        bool accepted = false;
        list = QInputDialog::getText(this, QStringLiteral("Sizes"),
                                     QStringLiteral("Boxes as WxH or N, separated by commas; each file gets an output "
                                                    "for each, named after its box.\nOne box sets Width and Height; "
                                                    "none goes back to them."),
                                     QLineEdit::Normal, list, &accepted);
        // The accepted flag is tested first because a cancelled dialog returns an empty text,
        // which SetOutputSizes would take as a wish to clear the sizes. A refused text stays in
        // the variable, so the next round offers it for correction.
        if (!accepted || SetOutputSizes(list))
            return;
        QMessageBox::warning(this, QStringLiteral("Sizes"),
                             QStringLiteral("Each size is N or WxH, each side from 1 to 65535, as in "
                                            "160x120,320x240."));
    }
}

void CMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Nothing is looked up on disk during the drag, so a folder without images is welcomed here
    // and turned down by dropEvent, when StartJob finds no files.
    if (!converting && !LocalPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainWindow::dropEvent(QDropEvent* event)
{
    if (StartJob(LocalPaths(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool CMainWindow::StartJob(const QStringList& paths)
{
    // The flag is set in this function and not in RunJob, so a second request that arrives before
    // the timer fires is turned away as well. False means that nothing was started and the
    // previous job's list and counters are untouched.
    if (converting)
        return false;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
        names.push_back(ToFileSystemName(path));
    BatchSettings settings = CurrentSettings();
    // Folders become their images, each to be written into the same place
    // below the output folder as below the folder given.
    BatchSources sources = ExpandBatchSources(names, {}, true, settings.output.folder);
    if (sources.files.empty())
        return false;

    // jobFiles is filled in the same order as the names handed to the worker. The observer's
    // indexes refer to both, so the two may not be sorted or filtered apart.
    jobFiles.clear();
    for (const std::string& file : sources.files)
        jobFiles.append(FromFileSystemName(file));
    jobFolder = OutputFolder();
    writtenCount = 0;
    failedCount = 0;
    upToDateCount = 0;
    diskFull = false;
    ListJobFiles();

    // The settings take no input from here until the job ends.
    converting = true;
    closeAfterJob = false;
    // A stop request left over from the previous job would end this one early. It is cleared
    // before the Stop button is enabled on the next line; clearing it afterwards could lose a
    // click.
    observer->ClearStopRequest();
    SetJobControlsEnabled(false);
    settings.output.subfolders = std::move(sources.subfolders);
    // Start once the drop has returned, so the program that started the drag
    // is not kept waiting for it.
    QTimer::singleShot(0, this, [this, settings = std::move(settings), files = std::move(sources.files)] {
        // The window is the timer's context object, so the call is dropped if the window is gone
        // by then.
        RunJob(settings, files);
    });
    return true;
}

void CMainWindow::SetJobControlsEnabled(bool enabled)
{
    controlPanel->setEnabled(enabled);
    // Menu actions are not children of the panel and need disabling one by one. Quit, About and
    // Open Output Folder are left out and stay usable during a job.
    for (int command : {AddFilesCommand, AddFolderCommand, OutputFolderCommand, SizesCommand})
        findChild<QAction*>(ControlObjectName(command))->setEnabled(enabled);
    SetEnabled(StopButton, !enabled);
}

void CMainWindow::ListJobFiles()
{
    auto* list = ControlAs<QTreeWidget>(FileList);
    list->clear();
    // Each path becomes a top-level row in job order, since the report handlers find their row by
    // the file's index.
    const QIcon pending = ClearIconBox(list->iconSize().height());
    for (const QString& path : jobFiles) {
        auto* item = new QTreeWidgetItem(QStringList{path});
        item->setIcon(0, pending);
        list->addTopLevelItem(item);
    }
    FitFileColumn();
    SetLabelNumber(FileCount, jobFiles.size());
    ShowJobLine(QString());
    // Repaints at once instead of waiting for the event loop, so the new list is visible before
    // StartJob returns.
    list->viewport()->repaint();
}

void CMainWindow::FitFileColumn()
{
    auto* list = ControlAs<QTreeWidget>(FileList);
    list->resizeColumnToContents(0);
    // Contents needing 250 pixels still get a column of 320, while contents needing 500 get 500.
    list->setColumnWidth(0, std::max(FileListColumnPixels, list->columnWidth(0)));
}

void CMainWindow::RunJob(const BatchSettings& settings, const std::vector<std::string>& files)
{
    CWindowBatchObserver* jobObserver = observer;
    const bool skipMade = skipMadeAction->isChecked();
    // The worker gets its own copies of the settings and names, since the caller's objects are
    // gone soon after this returns. It captures the observer but not the window, so no widget is
    // within its reach. Its result is empty when the conversion ran and otherwise says why it did
    // not start; failures of single files arrive through the observer.
    jobWatcher.setFuture(QtConcurrent::run([settings, files, jobObserver, skipMade] {
        std::string failure;
        // The folders have to exist before they can be tested for writing. If creating them fails
        // the test is skipped, so the reason reported is the first one.
        if (!CreateOutputFolders(settings.output, files.size(), failure) ||
            !CheckOutputFoldersWritable(settings.output, files.size(), failure))
            return FromFileSystemName(failure);
        std::unique_ptr<CatalogueUpdate> update;
        // The catalogue keeps one thumbnail for each file.
        if (skipMade && OutputsPerSource(settings) > 1)
            return QStringLiteral("Skip Thumbnails Already Made keeps one thumbnail for each file: choose one size");
        if (skipMade) {
            try {
                // The plan is made before any file is converted, and a refusal ends the job with
                // its text as the result. Without the menu option the pointer stays null, and
                // ConvertFiles gets no catalogue to work with.
                update = std::make_unique<CatalogueUpdate>(DefaultCataloguePath(settings.output.folder), settings,
                                                           false);
                update->Plan(files);
            } catch (const CatalogueRefused& refusal) {
                return FromFileSystemName(refusal.what());
            }
        }
        ConvertFiles(settings, files, *jobObserver, update.get());
        return QString();
    }));
}

void CMainWindow::StopJob()
{
    observer->RequestStop();
    // One request is enough, and the disabled button shows that it was taken. The worker may still
    // be busy, so the other controls stay locked until OnConversionFinished.
    SetEnabled(StopButton, false);
}

void CMainWindow::OnFilesPositionChanged(int filesDone)
{
    ControlAs<QProgressBar>(FilesProgress)->setValue(filesDone);
    // With 2 of 5 files done the line reads "file 3 of 5" and names jobFiles[2]. Once filesDone
    // reaches the count there is no next file, and the index would run past the end. The
    // converting test keeps a late signal from replacing the summary.
    if (converting && filesDone < jobFiles.size())
        ShowJobLine(QStringLiteral("file %1 of %2: %3")
                        .arg(filesDone + 1)
                        .arg(jobFiles.size())
                        .arg(QFileInfo(jobFiles[filesDone]).fileName()));
}

void CMainWindow::OnFileReported(int index, const QStringList& writtenFiles, const QString& failureReason,
                                 const QStringList& messages)
{
    auto* list = ControlAs<QTreeWidget>(FileList);
    QTreeWidgetItem* item = list->topLevelItem(index);
    // An index without a row is skipped and not counted.
    if (!item)
        return;
    const QString outcome = DescribeOutcome(writtenFiles, failureReason, messages);
    item->setToolTip(0, outcome);
    if (writtenFiles.isEmpty()) {
        ++failedCount;
        item->setIcon(0, FileFailedIcon());
        // The reason stays in sight on the line below, not only on hover.
        auto* reason = new QTreeWidgetItem(item, QStringList{NotConverted(failureReason)});
        // Without the selectable flag the reason line cannot be picked as if it were a file.
        reason->setFlags(Qt::ItemIsEnabled);
        reason->setForeground(0, QColor(160, 0, 0)); // dark red
        reason->setToolTip(0, outcome);
        item->setExpanded(true);
    } else {
        ++writtenCount;
        // A file with several outputs shows the first one, and a double-click opens that same one;
        // the tooltip lists the others.
        ShowWrittenThumbnail(item, writtenFiles.first());
    }
}

void CMainWindow::OnFileUpToDate(int index, const QString& output)
{
    QTreeWidgetItem* item = ControlAs<QTreeWidget>(FileList)->topLevelItem(index);
    if (!item)
        return;
    // Counted apart from the converted files, though the row gets a thumbnail and can be opened in
    // the same way.
    ++upToDateCount;
    item->setToolTip(0, QStringLiteral("up to date"));
    ShowWrittenThumbnail(item, output);
}

void CMainWindow::ShowWrittenThumbnail(QTreeWidgetItem* item, const QString& written)
{
    // Written names are relative to the working directory unless an
    // output folder was chosen.
    const QString path = QDir::current().absoluteFilePath(written);
    // The absolute path is kept because a relative one would point elsewhere if the working
    // directory changed before the double-click.
    item->setData(0, writtenPathRole, path);
    const QIcon thumbnail = ThumbnailIcon(path, ControlAs<QTreeWidget>(FileList)->iconSize().height());
    // When no thumbnail can be made from the output, the row still shows success through the
    // general icon.
    item->setIcon(0, thumbnail.isNull() ? FileWrittenIcon() : thumbnail);
}

void CMainWindow::OnConversionFinished()
{
    // This must come before the close at the end, since closeEvent refuses while the flag is set.
    // The signal goes out after the controls are unlocked and the summary is shown, so a receiver
    // sees the window ready for another job.
    converting = false;
    FitFileColumn(); // the status icons take room too
    SetJobControlsEnabled(true);
    const QString failure = jobWatcher.result();
    ShowJobLine(failure.isEmpty() ? JobSummary() : NotConverted(failure));
    emit ConversionFinished();
    if (closeAfterJob)
        close();
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
    if (converting) {
        // Finish the current file, then close.
        closeAfterJob = true;
        // The request to close is refused for now, and OnConversionFinished repeats it when the
        // worker is done. Quit in the menu takes this same path.
        StopJob();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QString CMainWindow::JobSummary() const
{
    // Of 10 files with 6 written, 2 up to date and 1 failed, the line says "Converted 6 of 10
    // files", then "(2 up to date); 1 failed; stopped", because 9 is less than 10. A full disk is
    // named in place of "stopped", as it explains the files left over.
    QString summary = QStringLiteral("Converted %1 of %2 files into %3")
                          .arg(writtenCount)
                          .arg(jobFiles.size())
                          .arg(QDir::toNativeSeparators(jobFolder));
    if (upToDateCount > 0)
        summary += QStringLiteral(" (%1 up to date)").arg(upToDateCount);
    if (failedCount > 0)
        summary += QStringLiteral("; %1 failed").arg(failedCount);
    // Files never reported: the job was stopped before them.
    if (diskFull)
        summary += QStringLiteral("; the disk is full");
    else if (writtenCount + failedCount + upToDateCount < jobFiles.size())
        summary += QStringLiteral("; stopped");
    return summary;
}

void CMainWindow::SetEnabled(int number, bool enabled) { Control(number)->setEnabled(enabled); }

void CMainWindow::SetChecked(int number, bool checked) { ControlAs<QAbstractButton>(number)->setChecked(checked); }

void CMainWindow::SetLabelNumber(int number, qsizetype value)
{
    auto* label = ControlAs<QLabel>(number);
    label->setText(QString::number(value));
    // The label grows with longer numbers, as from 9 to 10, where the table's width may not be
    // enough.
    WidenToFitText(label);
}

bool CMainWindow::IsChecked(int number) const { return ControlAs<QAbstractButton>(number)->isChecked(); }
