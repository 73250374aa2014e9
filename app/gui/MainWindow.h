#pragma once

#include <QFutureWatcher>
#include <QMainWindow>
#include <QStringList>

#include <string>
#include <vector>

#include "app/BatchSettings.h"
#include "job/OutputBox.h"
#include "app/gui/SourceDialogs.h"

class CWindowBatchObserver;
class QCloseEvent;
class QLabel;
class QTreeWidgetItem;
class QDragEnterEvent;
class QDropEvent;

// The program's one window. Its controls (numbered in ControlIds.h) are the
// whole configuration; dropping files or folders on it, or adding them from
// the File menu, converts them as one job into the output folder (the working
// directory until File > Output Folder... picks another for as long as the
// window is open). A folder's images keep their places below it, mirrored
// into the output folder, as plavenor-batch -r does.
//
// The job runs on a worker thread so the window keeps painting: meanwhile the
// settings and the commands that start or aim a job are disabled, further
// drops are refused, both progress bars move, a line says which file the job
// is at, and each file's row gets an icon and a tooltip saying what became of
// it; a failed row also shows its reason on a line of its own. Stop (or
// Escape) ends the job after the current file, and so does closing the
// window, which then closes. When the job ends, the line sums it up.
class CMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainWindow(QWidget* parent = nullptr);
    ~CMainWindow() override;

    // The control with `number`, or null.
    QWidget* Control(int number) const;
    template <typename Widget>
    Widget* ControlAs(int number) const
    {
        return qobject_cast<Widget*>(Control(number));
    }

    // The settings a drop made now would convert with.
    BatchSettings CurrentSettings() const;
    bool IsConverting() const { return converting; }

    // Where thumbnails go, as an absolute path.
    QString OutputFolder() const;
    // What File > Output Folder... sets; empty goes back to the working
    // directory.
    void SetOutputFolder(const QString& folder);
    // What File > Sizes... sets, as --size takes it ("160x120,320x240"):
    // with more than one box each file gets an output for each; one box
    // goes into the Width and Height boxes; empty leaves them alone. False,
    // with nothing changed, for a list that is not N or WxH items.
    bool SetOutputSizes(const QString& list);
    // The boxes File > Sizes... set, as that list; empty when none.
    QString OutputSizes() const;
    // Replaces the dialogs File > Add Files... and Add Folder... show.
    void SetSourceDialogs(SourceDialogs dialogs) { sourceDialogs = std::move(dialogs); }

signals:
    void ConversionFinished();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateMenu();
    void ApplyDefaults();
    void FillAvailableScripts();
    void ConnectCommands();
    void CentreOnScreen();

    void OnFormatChosen(int number);
    void OnSizingModeClicked(int number);
    void OnFilterClicked(int number);
    void OnAddScript();
    void OnRemoveScript();
    void OnQualityMoved(int position);
    void ShowAbout();
    void ChooseOutputFolder();
    void ChooseSizes();
    void OpenOutputFolder();
    void OpenWrittenFile(QTreeWidgetItem* item);
    void ShowOutputFolder();
    void AddFiles();
    void AddFolder();
    QString SourceFolderToOffer() const;

    // Lists the files `paths` stand for and starts converting them; false,
    // with nothing changed, during a job or when they stand for no file.
    bool StartJob(const QStringList& paths);
    void SetJobControlsEnabled(bool enabled);
    void ListJobFiles();
    void FitFileColumn();
    void RunJob(const BatchSettings& settings, const std::vector<std::string>& files);
    void StopJob();
    void OnFilesPositionChanged(int filesDone);
    void OnFileReported(int index, const QStringList& writtenFiles, const QString& failureReason,
                        const QStringList& messages);
    void OnFileUpToDate(int index, const QString& output);
    // The row's icon: the thumbnail at `written` (absolute), or the written mark.
    void ShowWrittenThumbnail(QTreeWidgetItem* item, const QString& written);
    void OnConversionFinished();
    void ShowJobLine(const QString& text);
    // "Converted 11 of 13 files into DIR; 2 failed", as plavenor-batch says it.
    QString JobSummary() const;

    void SetEnabled(int number, bool enabled);
    void SetChecked(int number, bool checked);
    bool IsChecked(int number) const;
    void SetLabelNumber(int number, qsizetype value);

    QWidget* controlPanel = nullptr;
    QLabel* outputFolderLine = nullptr;
    // File > Skip Thumbnails Already Made, checked: drops skip what the
    // output folder's catalogue has up to date.
    QAction* skipMadeAction = nullptr;
    // Empty: the working directory.
    QString outputFolder;
    // File > Sizes..., for as long as the window is open: none, or two or more.
    std::vector<OutputBox> outputBoxes;
    // Where the offered scripts are.
    std::string scriptFolder = "scripts";
    SourceDialogs sourceDialogs = DesktopSourceDialogs();
    // Where Add Files... and Add Folder... start: the folder last added from.
    QString sourceFolder;
    CWindowBatchObserver* observer = nullptr;
    // Why the job could not start (its output folders), or empty.
    QFutureWatcher<QString> jobWatcher;
    bool converting = false;
    bool closeAfterJob = false;
    // The running or last job: its files, where they go, and how many were
    // written and how many failed so far.
    QStringList jobFiles;
    QString jobFolder;
    int writtenCount = 0;
    int failedCount = 0;
    int upToDateCount = 0;
    // The job stopped starting files because the disk filled.
    bool diskFull = false;
};
