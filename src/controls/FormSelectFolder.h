// TfrmSelectFolder: the resizable folder picker: a folder tree, OK, Cancel
// and "New folder...", and a status bar that shows the selected path.
#pragma once

#include "controls/VekResizeForm.h"

class QFileSystemModel;
class QPushButton;
class QStatusBar;
class QTreeView;

class TfrmSelectFolder : public TfrmVekResizeForm
{
    Q_OBJECT
public:
    explicit TfrmSelectFolder(QWidget *parent = nullptr);

    QString DefaultFolder() const { return FDefaultFolder; }
    void SetDefaultFolder(const QString &v) { FDefaultFolder = v; }
    // The selected folder's path (no trailing separator); empty when none.
    QString SelectedPath() const;
    // Selects the node of Path (or its nearest existing parent); false
    // when not even a parent could be found.
    bool SelectPath(const QString &Path);

    QTreeView *trvFolder = nullptr;
    QFileSystemModel *FolderModel = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnNewFolder = nullptr;
    QStatusBar *stbStatusbar = nullptr;

    void FormShow() override;
    void FormResize() override;
    void trvFolderChange();
    void btnNewFolderClick();

private:
    QString FDefaultFolder;
};
