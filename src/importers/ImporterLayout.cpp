// The importer dialogs' layout: the table of the eight dialogs (texts,
// sizes, steps, path edits, pickers, help), the form built from one row of
// it, and the handlers of its controls other than Start (browse, Cancel,
// Help).
//
// May call: core (form font and placement), platform/vcl (controls,
// pickers, help), platform/win (folders). Nothing here touches a database.
#include "importers/ImporterFrame.h"

#include "core/VekCommonFiles.h"
#include "core/VekFormEnh.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/DialogService.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/PathUtils.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// ------------------------------------------------------------ Layout table

namespace {

const QString StepExportXml = QStringLiteral("1. Export the data to an XML file (click Help button for more information).");
const QString StepSelectXml = QStringLiteral("2. Click the ... button and select this XML file.");

TImporterPathEdit FileEdit(const QString &name, const QString &labelName, const QString &label)
{
    return TImporterPathEdit{name, labelName, label, false};
}

TImporterPathEdit FolderEdit(const QString &name, const QString &labelName, const QString &label)
{
    return TImporterPathEdit{name, labelName, label, true};
}

std::vector<TImporterLayout> MakeLayouts()
{
    std::vector<TImporterLayout> rows;

    TImporterLayout mc;
    mc.Number = 1;
    mc.ClassName = QStringLiteral("TfrmMovieCollector");
    mc.UnitName = QStringLiteral("F_MovieCollector");
    mc.Caption = QStringLiteral("Movie Collector v7");
    mc.ProgressLabel = QStringLiteral("Movie Collector v7 (");
    mc.ClientHeight = 211;
    mc.Steps = {StepExportXml, StepSelectXml, QStringLiteral("3. Click the Start button.")};
    mc.Paths = {FileEdit(QStringLiteral("txtXML"), QStringLiteral("lblXML"), QStringLiteral("&XML data file"))};
    mc.DefaultExt = QStringLiteral("xml");
    mc.Filter = QStringLiteral("XML File|*.xml");
    mc.OpenTitle = QStringLiteral("XML Data File");
    mc.HelpData = 2000;
    rows.push_back(mc);

    TImporterLayout dp2 = mc;
    dp2.Number = 2;
    dp2.ClassName = QStringLiteral("TfrmDVDProfiler2");
    dp2.UnitName = QStringLiteral("F_DVDProfiler2");
    dp2.Caption = QStringLiteral("DVD Profiler v2");
    dp2.ProgressLabel = QStringLiteral("DVD Profiler v2.4 (");
    dp2.ClientHeight = 247;
    dp2.Paths = {FolderEdit(QStringLiteral("txtDVDProfiler"), QStringLiteral("lblDVDProfiler"),
                            QStringLiteral("DVD &Profiler folder")),
                 FileEdit(QStringLiteral("txtXML"), QStringLiteral("lblXML"), QStringLiteral("&XML data file"))};
    dp2.HelpData = 1000;
    rows.push_back(dp2);

    TImporterLayout emm;
    emm.Number = 3;
    emm.ClassName = QStringLiteral("TfrmExtemeMovieManager5");
    emm.UnitName = QStringLiteral("F_ExtremeMovieManager5");
    emm.Caption = QStringLiteral("eXtreme Movie Manager v8");
    emm.ProgressLabel = QStringLiteral("eXtreme Movie Manager v5 (");
    emm.ClientHeight = 167;
    emm.Steps = {QStringLiteral("1. Click the ... button and select the eXtreme Movie Manager database file."),
                 QStringLiteral("2. Click the Start button.")};
    emm.Paths = {FileEdit(QStringLiteral("txtDB"), QStringLiteral("Label3"),
                          QStringLiteral("eXtreme Movie Manager &Database"))};
    emm.DefaultExt = QStringLiteral("mdb");
    emm.Filter = QStringLiteral("MDB File|*.mdb");
    emm.OpenTitle = QStringLiteral("Database");
    emm.HelpData = 1200;
    rows.push_back(emm);

    TImporterLayout dc;
    dc.Number = 4;
    dc.ClassName = QStringLiteral("TfrmDVDCollector1");
    dc.UnitName = QStringLiteral("F_DVDCollector1");
    dc.Caption = QStringLiteral("DVD Collector v1");
    dc.ProgressLabel = QStringLiteral("DVD Collector v1 (");
    dc.ClientHeight = 167;
    dc.Steps = {QStringLiteral("1. Click the ... button and select the DVD Collector data file."),
                QStringLiteral("2. Click the Start button.")};
    dc.Paths = {FileEdit(QStringLiteral("txtData"), QStringLiteral("lblData"), QStringLiteral("DVD Collector &data file"))};
    dc.DefaultExt = QStringLiteral("txt");
    dc.Filter = QStringLiteral("Text Files|*.txt");
    dc.OpenTitle = QStringLiteral("Data File");
    dc.HelpData = 1000;
    rows.push_back(dc);

    TImporterLayout dp3 = mc;
    dp3.Number = 5;
    dp3.ClassName = QStringLiteral("TfrmDVDProfiler3");
    dp3.UnitName = QStringLiteral("F_DVDProfiler3");
    dp3.Caption = QStringLiteral("DVD Profiler v3");
    dp3.ProgressLabel = QStringLiteral("DVD Profiler v3.0 (");
    dp3.ClientHeight = 264;
    dp3.Steps = {StepExportXml, StepSelectXml,
                 QStringLiteral("3. To import cover images, specify the path to the database folder."),
                 QStringLiteral("4. Click the Start button.")};
    dp3.Paths = {FileEdit(QStringLiteral("txtXML"), QStringLiteral("lblXML"), QStringLiteral("&XML data file")),
                 FolderEdit(QStringLiteral("txtDBFolder"), QStringLiteral("lblDBFolder"),
                            QStringLiteral("DVD Profiler &image folder"))};
    dp3.HelpData = 1300;
    dp3.HelpBeforeCancel = true;
    rows.push_back(dp3);

    TImporterLayout ml;
    ml.Number = 6;
    ml.ClassName = QStringLiteral("TfrmMovieLibrary");
    ml.UnitName = QStringLiteral("F_MovieLibrary");
    ml.Caption = QStringLiteral("Movie Library v1");
    ml.ProgressLabel = QStringLiteral("Movie Library v1.4 (");
    ml.ClientWidth = 418;
    ml.ClientHeight = 181;
    ml.Steps = {QStringLiteral("1. Specify the name of the Movie Library database to import from."),
                QStringLiteral("2. Click the Start button.")};
    ml.Paths = {FileEdit(QStringLiteral("txtDB"), QStringLiteral("lblMarquelleDB"), QStringLiteral("&Database"))};
    ml.DefaultExt = QStringLiteral("dmv");
    ml.Filter = QStringLiteral("Movie Library Databases|*.dmv");
    ml.OpenTitle = QStringLiteral("Movie Library Database");
    ml.HelpData = 2100;
    ml.CheckBoxName = QStringLiteral("chkDownloadCoverArt");
    ml.CheckBoxText = QStringLiteral("D&ownload cover art");
    rows.push_back(ml);

    TImporterLayout amc;
    amc.Number = 7;
    amc.ClassName = QStringLiteral("TfrmAntMovieCatalog");
    amc.UnitName = QStringLiteral("F_AntMovieCatalog");
    amc.Caption = QStringLiteral("Ant Movie Catalog");
    amc.ProgressLabel = QStringLiteral("Ant Movie Catalog (");
    amc.ClientHeight = 197;
    amc.Steps = {QStringLiteral("1. Export the data to a csv file (click Help button for more information)."),
                 QStringLiteral("2. Click the ... button and select this csv file."),
                 QStringLiteral("3. Click the Start button.")};
    amc.Paths = {FileEdit(QStringLiteral("txtData"), QStringLiteral("lblData"), QStringLiteral("&Text file to import from"))};
    amc.DefaultExt = QStringLiteral("csv");
    amc.Filter = QStringLiteral("CSV files|*.csv");
    amc.OpenTitle = QStringLiteral("Select File to Import From");
    amc.HelpData = 2200;
    rows.push_back(amc);

    TImporterLayout amm;
    amm.Number = 8;
    amm.ClassName = QStringLiteral("TfrmAllMyMovies");
    amm.UnitName = QStringLiteral("F_AllMyMovies");
    amm.Caption = QStringLiteral("All My Movies");
    amm.ProgressLabel = QStringLiteral("All My Movies (");
    amm.ClientWidth = 418;
    amm.ClientHeight = 196;
    amm.Steps = {QStringLiteral("1. Click the Option button and select the All My Movies database file."),
                 QStringLiteral("2. Click the Start button.")};
    amm.Paths = {FileEdit(QStringLiteral("txtDB"), QStringLiteral("lblCSV"), QStringLiteral("All My Movies &database"))};
    amm.DefaultExt = QStringLiteral("amm");
    amm.Filter = QStringLiteral("Databases|*.amm|All Files|*.*");
    amm.OpenTitle = QStringLiteral("All My Movies Database File");
    amm.HelpCommand = 1;
    amm.HelpData = 2500;
    amm.EmptyBrowseFolder = TEmptyBrowseFolder::AllMyBooksData;
    rows.push_back(amm);

    return rows;
}

// Help command 1 is "context": show the topic of that context number.
constexpr int HelpCommandContext = 1;

} // namespace

const std::vector<TImporterLayout> &ImporterLayouts()
{
    static const std::vector<TImporterLayout> rows = MakeLayouts();
    return rows;
}

const TImporterLayout &ImporterLayout(int number)
{
    for (const TImporterLayout &row : ImporterLayouts())
        if (row.Number == number)
            return row;
    throw Exception(QStringLiteral("Unknown importer number %1").arg(number));
}

// ------------------------------------------------------------ The form

namespace {

// Positions of the stored form description.
constexpr int MarginLeft = 8;
constexpr int HeadingTop = 8;
constexpr int StepTop = 28;
constexpr int StepPitch = 16;
constexpr int LabelHeight = 13;
constexpr int EditHeight = 21;
constexpr int PathPitch = 44;
constexpr int StartLeft = 172;
constexpr int ButtonPitch = 81;
constexpr int ButtonBottomGap = 33;

} // namespace

void TImporterDialog::BuildForm()
{
    setObjectName(FLayout.ClassName.mid(1));  // "frmMovieCollector"
    setWindowTitle(FLayout.Caption);
    setFont(FormFont());
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(FLayout.ClientWidth, FLayout.ClientHeight);

    lblInstructions = new QLabel(QStringLiteral("Instructions"), this);
    lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    QFont bold = font();
    bold.setBold(true);
    bold.setUnderline(true);
    lblInstructions->setFont(bold);
    lblInstructions->setGeometry(MarginLeft, HeadingTop, 200, LabelHeight);

    int y = StepTop;
    for (int i = 0; i < FLayout.Steps.size(); ++i) {
        auto *label = new QLabel(FLayout.Steps[i], this);
        label->setObjectName(QStringLiteral("lblStep%1").arg(i + 1));
        label->setGeometry(MarginLeft, y, ImporterPathEditWidth, LabelHeight);
        StepLabels.push_back(label);
        y += StepPitch;
    }

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setFrameShadow(QFrame::Plain);
    y += 6;
    Shape1->setGeometry(MarginLeft, y, ImporterRuleWidth, 1);
    y += 8;

    QWidget *previous = nullptr;
    for (const TImporterPathEdit &p : FLayout.Paths) {
        auto *label = new QLabel(p.Label, this);
        label->setObjectName(p.LabelName);
        label->setGeometry(MarginLeft, y, ImporterPathEditWidth, LabelHeight);
        auto *edit = new TButtonEdit(this);
        edit->setObjectName(p.Name);
        edit->setGeometry(MarginLeft, y + 16, ImporterPathEditWidth, EditHeight);
        edit->SetButtonWidth(ImporterBrowseButtonWidth);
        label->setBuddy(edit);
        connect(edit, &TButtonEdit::ButtonClick, this, Guard(this, [this, edit] { BrowseClick(edit); }));
        PathLabels.push_back(label);
        PathEdits.push_back(edit);
        // The edit, then its browse button, in the order of the edits.
        if (previous)
            setTabOrder(previous, edit);
        setTabOrder(edit, edit->Button());
        previous = edit->Button();
        y += PathPitch;
    }

    if (!FLayout.CheckBoxName.isEmpty()) {
        CheckBox = new QCheckBox(FLayout.CheckBoxText, this);
        CheckBox->setObjectName(FLayout.CheckBoxName);
        CheckBox->setGeometry(MarginLeft, y - PathPitch + 16 + EditHeight + 6, 159, 17);
        CheckBox->setChecked(true);
        if (previous)
            setTabOrder(previous, CheckBox);
        previous = CheckBox;
    }

    const int left = StartLeft + (FLayout.ClientWidth - 417);
    const int top = FLayout.ClientHeight - ButtonBottomGap;
    auto makeButton = [this, top](const QString &name, const QString &text, int x) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(true);  // Enter presses the button that has the focus
        b->setGeometry(x, top, ImporterButtonWidth, ImporterButtonHeight);
        return b;
    };
    btnStart = makeButton(QStringLiteral("btnStart"), QStringLiteral("&Start"), left);
    btnCancel = makeButton(QStringLiteral("btnCancel"), QStringLiteral("&Cancel"), left + ButtonPitch);
    btnHelp = makeButton(QStringLiteral("btnHelp"), QStringLiteral("&Help"), left + 2 * ButtonPitch);
    // Enter starts the import (Escape cancels, as in every dialog).
    btnStart->setDefault(true);
    QWidget *order[] = {btnStart, FLayout.HelpBeforeCancel ? btnHelp : btnCancel,
                        FLayout.HelpBeforeCancel ? btnCancel : btnHelp};
    for (QWidget *w : order) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    connect(btnStart, &QPushButton::clicked, this, Guard(this, [this] { btnStartClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guard(this, [this] { btnCancelClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, Guard(this, [this] { btnHelpClick(); }));

    dlgOpen.DefaultExt = FLayout.DefaultExt;
    dlgOpen.Filter = FLayout.Filter;
    dlgOpen.Title = FLayout.OpenTitle;

    VekFormEnh1 = new TVekFormEnh(this);
    VekFormEnh1->setObjectName(QStringLiteral("VekFormEnh1"));
}

TButtonEdit *TImporterDialog::PathEdit(const QString &name) const
{
    for (TButtonEdit *e : PathEdits)
        if (e->objectName() == name)
            return e;
    return nullptr;
}

QLabel *TImporterDialog::PathLabel(const QString &name) const
{
    for (size_t i = 0; i < PathEdits.size(); ++i)
        if (PathEdits[i]->objectName() == name)
            return PathLabels[i];
    return nullptr;
}

// ------------------------------------------------------------ Handlers

void TImporterDialog::btnCancelClick()
{
    close();
}

void TImporterDialog::btnHelpClick()
{
    if (FLayout.HelpCommand == HelpCommandContext || FLayout.HelpCommand == 0)
        Application().HelpContext(FLayout.HelpData);
}

void TImporterDialog::BrowseClick(TButtonEdit *edit)
{
    for (size_t i = 0; i < PathEdits.size(); ++i)
        if (PathEdits[i] == edit) {
            if (FLayout.Paths[i].Folder)
                FolderBrowse(edit);
            else
                FileBrowse(edit);
            return;
        }
}

void TImporterDialog::FileBrowse(TButtonEdit *edit)
{
    // The edit's folder (its text up to its last delimiter); for an edit
    // without one, the user's Documents folder, or for All My Movies its
    // data folder when that exists.
    const QString folder = ExtractFilePath(edit->text());
    if (!folder.isEmpty()) {
        dlgOpen.InitialDir = folder;
    } else {
        dlgOpen.InitialDir = PickerDocumentsFolder();
        if (FLayout.EmptyBrowseFolder == TEmptyBrowseFolder::AllMyBooksData) {
            const QString common = SpecialFolders().Path(CSIDL_COMMON_APPDATA);
            if (!common.isEmpty()) {
                const QString candidate = IncludeTrailingPathDelimiter(common) + QStringLiteral("AllMyBooks");
                if (DirectoryExistsEx(candidate))
                    dlgOpen.InitialDir = candidate;
            }
        }
    }
    dlgOpen.FileName.clear();
    if (dlgOpen.Execute())
        edit->setText(dlgOpen.FileName);
}

bool TImporterDialog::TSelectFolderDialog::Execute()
{
    TSelectFolderRequest request;
    request.StartFolder = SelectedPathName;
    QString folder;
    if (!Dialogs().SelectFolder(request, folder))
        return false;
    SelectedPathName = folder;
    return true;
}

void TImporterDialog::FolderBrowse(TButtonEdit *edit)
{
    const QString text = edit->text();
    dlgFolder.SelectedPathName = text.isEmpty() ? GetProgramFilesFolder() : ExtractFilePath(text);
    if (dlgFolder.Execute())
        edit->setText(dlgFolder.SelectedPathName);
}
