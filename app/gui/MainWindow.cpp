#include "app/gui/MainWindow.h"

#include <algorithm>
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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "app/BatchDriver.h"
#include "app/ImageFolderWalk.h"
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
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

std::string ToFileSystemName(const QString& name) { return QFile::encodeName(name).toStdString(); }

// The dropped paths with each folder replaced by its image files, found as
// plavenor-batch -r finds them.
QStringList ExpandFolders(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            files.append(path);
            continue;
        }
        for (const FoundImageFile& found : FindImageFiles(ToFileSystemName(path), true).files)
            files.append(QFile::decodeName(QByteArray::fromStdString(found.path)));
    }
    return files;
}

// The role of a finished row's data that holds the absolute path written.
constexpr int writtenPathRole = Qt::UserRole;

// An edit's value: its digits as an unsigned number, 0 for anything else.
std::uint32_t ReadUnsigned(const QLineEdit* edit)
{
    bool ok = false;
    const uint value = edit->text().toUInt(&ok, 10);
    return ok ? value : 0;
}

QString DescribeOutcome(const QStringList& writtenFiles, const QString& failureReason, const QStringList& messages)
{
    QStringList lines;
    if (writtenFiles.isEmpty())
        lines.append(QStringLiteral("Not converted: ") + failureReason);
    else
        lines.append(QStringLiteral("Written: ") + writtenFiles.join(QStringLiteral(", ")));
    lines.append(messages);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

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
    if (jobWatcher.isRunning()) {
        observer->RequestStop();
        jobWatcher.waitForFinished();
    }
}

QWidget* CMainWindow::Control(int number) const { return findChild<QWidget*>(ControlObjectName(number)); }

void CMainWindow::CreateMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    QAction* chooseFolder = file->addAction(QStringLiteral("Output Folder\u2026"));
    chooseFolder->setObjectName(ControlObjectName(OutputFolderCommand));
    connect(chooseFolder, &QAction::triggered, this, &CMainWindow::ChooseOutputFolder);
    QAction* openFolder = file->addAction(QStringLiteral("Open Output Folder"));
    openFolder->setObjectName(ControlObjectName(OpenOutputFolderCommand));
    connect(openFolder, &QAction::triggered, this, &CMainWindow::OpenOutputFolder);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    QAction* about = help->addAction(QStringLiteral("About"));
    about->setObjectName(ControlObjectName(AboutCommand));
    connect(about, &QAction::triggered, this, &CMainWindow::ShowAbout);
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
    controlPanel->setGeometry(central->rect());
    for (const ControlSpec& spec : MainWindowControls())
        CreateControl(spec, units, spec.kind == ControlKind::ProgressBar ? central : controlPanel);

    // Below the fixed controls; long paths are elided in the middle, the
    // tooltip has the whole path.
    outputFolderLine = new QLabel(this);
    outputFolderLine->setObjectName(ControlObjectName(OutputFolderLine));
    outputFolderLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(outputFolderLine, 1);
    ShowOutputFolder();
}

void CMainWindow::ConnectCommands()
{
    auto* formats = new QButtonGroup(this);
    for (const FormatButton& button : formatButtons)
        formats->addButton(ControlAs<QAbstractButton>(button.number), button.number);
    connect(formats, &QButtonGroup::idClicked, this, &CMainWindow::OnFormatChosen);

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
    connect(observer, &CWindowBatchObserver::FilesRangeChanged, filesBar,
            [filesBar](int fileCount) { filesBar->setRange(0, fileCount); }, Qt::QueuedConnection);
    connect(observer, &CWindowBatchObserver::FilesPositionChanged, filesBar, &QProgressBar::setValue,
            Qt::QueuedConnection);
    connect(observer, &CWindowBatchObserver::FileProgressChanged, fileBar, &QProgressBar::setValue,
            Qt::QueuedConnection);
    connect(observer, &CWindowBatchObserver::FileReported, this, &CMainWindow::OnFileReported, Qt::QueuedConnection);
    connect(&jobWatcher, &QFutureWatcher<void>::finished, this, &CMainWindow::OnConversionFinished);
    connect(ControlAs<QTreeWidget>(FileList), &QTreeWidget::itemDoubleClicked, this, &CMainWindow::OpenWrittenFile);
}

void CMainWindow::ApplyDefaults()
{
    SetChecked(FormatJpg, true);
    auto* quality = ControlAs<QSlider>(QualitySlider);
    quality->setRange(0, qualityPositions);
    quality->setPageStep(qualityPositions / 5);
    quality->setValue(defaultQualityPosition);
    OnQualityMoved(quality->value());
    ControlAs<QLineEdit>(WidthEdit)->setText(QStringLiteral("100"));
    ControlAs<QLineEdit>(HeightEdit)->setText(QStringLiteral("75"));
    SetChecked(AutoFit, true);
    SetEnabled(ForceRgba, false);
    ControlAs<QAbstractButton>(AddScript)->setIcon(AddScriptIcon());
    ControlAs<QAbstractButton>(RemoveScript)->setIcon(RemoveScriptIcon());
}

void CMainWindow::FillAvailableScripts()
{
    // Without a scripts folder here, offer the examples installed beside
    // the program (PREFIX/share/plavenor/scripts), as plavenor-batch does.
    scriptFolder = FindScriptFolder(RunningProgramFolder());
    auto* available = ControlAs<QListWidget>(AvailableScripts);
    for (const std::string& name : FillScriptList(scriptFolder))
        available->addItem(QFile::decodeName(QByteArray::fromStdString(name)));
}

void CMainWindow::CentreOnScreen()
{
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void CMainWindow::OnFormatChosen(int number)
{
    const bool lossy = number == FormatJpg || number == FormatWebp || number == FormatAvif;
    for (int qualityControl : {QualityLabel, QualitySlider, QualityValue})
        SetEnabled(qualityControl, lossy);
    // Only formats that store alpha offer four channels.
    const bool alphaFormat = number == FormatPng || number == FormatTga || number == FormatTif ||
                             number == FormatWebp || number == FormatAvif;
    SetEnabled(ForceRgba, alphaFormat);
    if (!alphaFormat)
        SetChecked(ForceRgba, false);
}

void CMainWindow::OnSizingModeClicked(int number)
{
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
    const int other = number == Sharpen ? Blur : Sharpen;
    SetEnabled(other, !IsChecked(number));
}

void CMainWindow::OnAddScript()
{
    const QList<QListWidgetItem*> selected = ControlAs<QListWidget>(AvailableScripts)->selectedItems();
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
    const int room = centralWidget() ? centralWidget()->width() - 8 : 400;
    outputFolderLine->setText(outputFolderLine->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    outputFolderLine->setToolTip(text);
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
    const QString written = item ? item->data(0, writtenPathRole).toString() : QString();
    if (!written.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(written));
}

BatchSettings CMainWindow::CurrentSettings() const
{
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

void CMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!converting && !LocalPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainWindow::dropEvent(QDropEvent* event)
{
    const QStringList paths = converting ? QStringList() : ExpandFolders(LocalPaths(event->mimeData()));
    if (converting || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    ListDroppedFiles(paths);

    // The window takes no input from here until the job ends.
    converting = true;
    closeAfterJob = false;
    observer->ClearStopRequest();
    controlPanel->setEnabled(false);
    menuBar()->setEnabled(false);
    const BatchSettings settings = CurrentSettings();
    // Start once the drop has returned, so the program that started the drag
    // is not kept waiting for it.
    QTimer::singleShot(0, this, [this, paths, settings] { StartConversion(paths, settings); });
}

void CMainWindow::ListDroppedFiles(const QStringList& paths)
{
    auto* list = ControlAs<QTreeWidget>(FileList);
    list->clear();
    for (const QString& path : paths)
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{path}));
    FitFileColumn();
    SetLabelNumber(FileCount, paths.size());
    list->viewport()->repaint();
}

void CMainWindow::FitFileColumn()
{
    auto* list = ControlAs<QTreeWidget>(FileList);
    list->resizeColumnToContents(0);
    list->setColumnWidth(0, std::max(FileListColumnPixels, list->columnWidth(0)));
}

void CMainWindow::StartConversion(const QStringList& paths, const BatchSettings& settings)
{
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
        files.push_back(ToFileSystemName(path));
    CWindowBatchObserver* jobObserver = observer;
    jobWatcher.setFuture(QtConcurrent::run(
        [settings, files = std::move(files), jobObserver] { ConvertFiles(settings, files, *jobObserver); }));
}

void CMainWindow::OnFileReported(int index, const QStringList& writtenFiles, const QString& failureReason,
                                 const QStringList& messages)
{
    auto* list = ControlAs<QTreeWidget>(FileList);
    QTreeWidgetItem* item = list->topLevelItem(index);
    if (!item)
        return;
    if (writtenFiles.isEmpty()) {
        item->setIcon(0, FileFailedIcon());
    } else {
        // Written names are relative to the working directory unless an
        // output folder was chosen.
        const QString written = QDir::current().absoluteFilePath(writtenFiles.first());
        item->setData(0, writtenPathRole, written);
        const QIcon thumbnail = ThumbnailIcon(written, list->iconSize().height());
        item->setIcon(0, thumbnail.isNull() ? FileWrittenIcon() : thumbnail);
    }
    item->setToolTip(0, DescribeOutcome(writtenFiles, failureReason, messages));
}

void CMainWindow::OnConversionFinished()
{
    converting = false;
    FitFileColumn(); // the status icons take room too
    controlPanel->setEnabled(true);
    menuBar()->setEnabled(true);
    emit ConversionFinished();
    if (closeAfterJob)
        close();
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
    if (converting) {
        // Finish the current file, then close.
        closeAfterJob = true;
        observer->RequestStop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainWindow::SetEnabled(int number, bool enabled) { Control(number)->setEnabled(enabled); }

void CMainWindow::SetChecked(int number, bool checked) { ControlAs<QAbstractButton>(number)->setChecked(checked); }

void CMainWindow::SetLabelNumber(int number, qsizetype value)
{
    auto* label = ControlAs<QLabel>(number);
    label->setText(QString::number(value));
    WidenToFitText(label);
}

bool CMainWindow::IsChecked(int number) const { return ControlAs<QAbstractButton>(number)->isChecked(); }
