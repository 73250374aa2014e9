#pragma once

#include <QFutureWatcher>
#include <QMainWindow>
#include <QStringList>

#include <string>

#include "app/BatchSettings.h"

class CWindowBatchObserver;
class QCloseEvent;
class QLabel;
class QTreeWidgetItem;
class QDragEnterEvent;
class QDropEvent;

// The program's one window. Its controls (numbered in ControlIds.h) are the
// whole configuration; dropping files or folders on it converts them as one
// job into the output folder (the working directory until File > Output
// Folder... picks another for as long as the window is open).
//
// The job runs on a worker thread so the window keeps painting: meanwhile its
// controls are disabled, further drops are refused, both progress bars move,
// and each file's row gets an icon and a tooltip saying what became of it.
// Closing the window during a job stops the job after the current file and
// then closes.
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
    void OpenOutputFolder();
    void OpenWrittenFile(QTreeWidgetItem* item);
    void ShowOutputFolder();

    void ListDroppedFiles(const QStringList& paths);
    void FitFileColumn();
    void StartConversion(const QStringList& paths, const BatchSettings& settings);
    void OnFileReported(int index, const QStringList& writtenFiles, const QString& failureReason,
                        const QStringList& messages);
    void OnConversionFinished();

    void SetEnabled(int number, bool enabled);
    void SetChecked(int number, bool checked);
    bool IsChecked(int number) const;
    void SetLabelNumber(int number, qsizetype value);

    QWidget* controlPanel = nullptr;
    QLabel* outputFolderLine = nullptr;
    // Empty: the working directory.
    QString outputFolder;
    // Where the offered scripts are.
    std::string scriptFolder = "scripts";
    CWindowBatchObserver* observer = nullptr;
    QFutureWatcher<void> jobWatcher;
    bool converting = false;
    bool closeAfterJob = false;
};
