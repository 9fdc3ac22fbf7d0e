#include "browse/explorer/OrbDatabase.h"

#include "browse/pages/ParseSRC.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"
#include "platform/win/PathUtils.h"

#include <QAction>
#include <QMenu>

namespace {

TOrbDatabase *gOrbDatabase = nullptr;

QString Text(const Variant &v) { return v.IsEmptyOrNull() ? QString() : v.ToString(); }

}  // namespace

TOrbDatabase *OrbDatabase() { return gOrbDatabase; }
void SetOrbDatabase(TOrbDatabase *Db)
{
    gOrbDatabase = Db;
    SetPageDatabase(Db);
    // The application object reads the open recordsets of the tables (the
    // web links of its menus) through the database object in force.
    if (!Db) {
        TOrbApp::AppDatabaseRecordset = nullptr;
        TOrbApp::ExplorerWildcardCheck = nullptr;
        return;
    }
    // Its default wildcard decision asks the lookup tables of the database
    // object in force.
    TOrbApp::ExplorerWildcardCheck = ExplorerCheckForWildcards;
    TOrbApp::AppDatabaseRecordset = [](const QString &table) -> DAORecordset * {
        TOrbDatabase *current = OrbDatabase();
        if (!current)
            return nullptr;
        TDBTable *t = current->Tables.GetItem(Variant(table));
        return t ? t->Recordset : nullptr;
    };
}

// ---------------------------------------------------------------- object

TOrbDatabase::TOrbDatabase() = default;

TOrbDatabase::~TOrbDatabase()
{
    FreeExplorerWindows();
    if (gOrbDatabase == this)
        gOrbDatabase = nullptr;
}

void TOrbDatabase::PlayRecord(int, bool) {}
void TOrbDatabase::PlayRange(int, int, bool) {}
void TOrbDatabase::PlayFilter(const QString &, bool) {}
void TOrbDatabase::PlayPlaylist(int, bool) {}
bool TOrbDatabase::RunCommand(const QString &, QObject *) { return false; }
void TOrbDatabase::EditRecord(TDBTable &, int) {}
void TOrbDatabase::OpenFile(const QString &, bool) {}
bool TOrbDatabase::IsLinkOfKind(const QString &, int) { return false; }

// ---------------------------------------------------------------- files

QString TOrbDatabase::MakeAbsoluteFileName(unsigned char Kind, const QString &Folder, const QString &FileName,
                                           bool Flag)
{
    QString path = FileName;
    if (!Folder.isEmpty()) {
        // A folder written by Windows keeps its backslashes.
        const QChar sep = Folder.contains(QLatin1Char('\\')) || HasDriveLetter(Folder) ? QLatin1Char('\\')
                                                                                       : QLatin1Char('/');
        path = Folder + (IsPathDelimiter(Folder.back()) ? QString() : QString(sep)) + FileName;
    }
    return MakeAbsolutePath(path, Kind, QString(), Flag);
}

void TOrbDatabase::PlayVideo(int ID)
{
    DAORecordset *rs = Tables.GetItem(QStringLiteral("VideoFileLink"))->Recordset;
    if (!rs)
        throw Exception(QStringLiteral("The table \"VideoFileLink\" is not open."));
    rs->Seek1(QStringLiteral("="), Variant(int32_t(ID)));
    if (rs->NoMatch())
        return;
    const QString path = MakeAbsoluteFileName(pkVideo, Text(rs->GetCollect(Variant(QStringLiteral("Folder")))),
                                              Text(rs->GetCollect(Variant(QStringLiteral("Filename")))), true);
    OpenFile(path, false);
}

// ---------------------------------------------------------------- menus

void TOrbDatabase::FillGroupedMenu(const QString &TableName, const QString &IDField,
                                   const std::function<void(QAction *)> &OnClick, int CurrentID, QMenu &Menu,
                                   const QString &GroupField, const QString &CaptionField)
{
    std::unique_ptr<DAORecordset> rs = OpenDatabase().OpenRecordset(
        QStringLiteral("SELECT * FROM ") + TableName + QStringLiteral(" ORDER BY ") + GroupField +
            QStringLiteral(", ") + CaptionField,
        Variant(int32_t(dao::dbOpenSnapshot)));
    QString group = QStringLiteral("\t");
    QMenu *sub = nullptr;
    auto amp = [](QString s) { return s.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    if (GotoFirst(*rs)) {
        while (!rs->EOF_()) {
            const QString rowGroup = Text(rs->GetCollect(Variant(GroupField)));
            if (rowGroup != group || !sub) {
                group = rowGroup;
                sub = Menu.addMenu(amp(rowGroup));
            }
            const QString caption = Text(rs->GetCollect(Variant(CaptionField)));
            const Variant id = rs->GetCollect(Variant(IDField));
            QAction *action = sub->addAction(caption.isEmpty() ? QStringLiteral(".") : amp(caption));
            action->setData(QVariant(id.IsEmptyOrNull() ? 0 : id.ToInt()));
            if (OnClick)
                QObject::connect(action, &QAction::triggered, action, [OnClick, action] { OnClick(action); });
            if (!id.IsEmptyOrNull() && id.ToInt() == CurrentID) {
                action->setCheckable(true);
                action->setChecked(true);
                action->setProperty("ImageIndex", 0);
                sub->menuAction()->setProperty("ImageIndex", 0);
            }
            rs->MoveNext();
        }
    }
}
