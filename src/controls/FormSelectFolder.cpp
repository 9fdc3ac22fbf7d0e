#include "controls/FormSelectFolder.h"

#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekFormEnh.h"
#include "platform/vcl/MessageBoxFlags.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>

namespace {
const int ButtonWidth = 75;
const int ButtonHeight = 25;
const int Margin = 8;
} // namespace

TfrmSelectFolder::TfrmSelectFolder(QWidget *parent) : TfrmVekResizeForm(parent)
{
    setObjectName(QStringLiteral("frmSelectFolder"));
    setWindowTitle(QStringLiteral("Select Folder"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    VekFormEnh()->SetDefWinSizeX(500);
    VekFormEnh()->SetDefWinSizeY(550);
    VekFormEnh()->SetMinSizeX(400);
    VekFormEnh()->SetMinSizeY(350);
    VekFormEnh()->SetSaveSize(true);

    FolderModel = new QFileSystemModel(this);
    FolderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FolderModel->setReadOnly(false);
    trvFolder = new QTreeView(this);
    trvFolder->setObjectName(QStringLiteral("trvFolder"));
    trvFolder->setModel(FolderModel);
    for (int c = 1; c < FolderModel->columnCount(); ++c)
        trvFolder->hideColumn(c);
    trvFolder->header()->hide();
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnNewFolder = new QPushButton(QStringLiteral("New folder..."), this);
    btnNewFolder->setObjectName(QStringLiteral("btnNewFolder"));
    stbStatusbar = new QStatusBar(this);
    stbStatusbar->setObjectName(QStringLiteral("stbStatusbar"));
    stbStatusbar->setSizeGripEnabled(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnNewFolder, &QPushButton::clicked, this, [this] { btnNewFolderClick(); });
    connect(trvFolder->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { trvFolderChange(); });
    resize(411, 380);
    FormResize();
}

QString TfrmSelectFolder::SelectedPath() const
{
    const QModelIndex index = trvFolder->currentIndex();
    if (!index.isValid())
        return QString();
    return FolderModel->filePath(index);
}

bool TfrmSelectFolder::SelectPath(const QString &Path)
{
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(Path));
    QModelIndex index = FolderModel->index(path);
    // as near as the tree gets: the nearest existing parent
    while (!index.isValid() && !path.isEmpty()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
        index = FolderModel->index(path);
    }
    if (!index.isValid())
        return false;
    trvFolder->setCurrentIndex(index);
    trvFolder->scrollTo(index);
    return true;
}

void TfrmSelectFolder::FormShow()
{
    TfrmVekResizeForm::FormShow();
    FolderModel->setRootPath(QString());
    bool expand = true;
    if (!FDefaultFolder.isEmpty()) {
        SelectPath(FDefaultFolder);
        expand = DirectoryExistsEx(FDefaultFolder);
    } else {
        // the top of the tree: the file system's root
        SelectPath(QDir::rootPath());
    }
    if (expand && trvFolder->currentIndex().isValid())
        trvFolder->expand(trvFolder->currentIndex());
    if (AppInstance)
        AppInstance->WaitStateOff();
}

void TfrmSelectFolder::FormResize()
{
    TfrmVekResizeForm::FormResize();
    if (!btnOK)
        return;
    const int statusHeight = stbStatusbar->sizeHint().height();
    stbStatusbar->setGeometry(0, height() - statusHeight, width(), statusHeight);
    const int left = width() - Margin - ButtonWidth;
    btnOK->setGeometry(left, Margin, ButtonWidth, ButtonHeight);
    btnCancel->setGeometry(left, Margin + ButtonHeight + 6, ButtonWidth, ButtonHeight);
    btnNewFolder->setGeometry(left, Margin + 2 * (ButtonHeight + 6), ButtonWidth, ButtonHeight);
    trvFolder->setGeometry(Margin, Margin, std::max(0, left - 16 - Margin),
                           std::max(0, height() - statusHeight - 10 - Margin));
}

void TfrmSelectFolder::trvFolderChange()
{
    QString path = SelectedPath();
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    stbStatusbar->showMessage(QDir::toNativeSeparators(path));
}

void TfrmSelectFolder::btnNewFolderClick()
{
    QString name;
    if (!ShowInputBox(QStringLiteral("New Folder"), QStringLiteral("Folder"), name, 100, false, true))
        return;
    const QString base = SelectedPath();
    if (base.isEmpty())
        return;
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    if (!QDir().mkpath(path)) {
        ShowMsgBox(QStringLiteral("The folder \"%1\" could not be created.").arg(QDir::toNativeSeparators(path)),
                   windowTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    SelectPath(path);
}
