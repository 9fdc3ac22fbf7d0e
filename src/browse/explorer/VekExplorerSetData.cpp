#include "browse/explorer/VekExplorerSetData.h"

#include "browse/resources/BrowseResources.h"
#include "browse/explorer/OrbDatabase.h"
#include "controls/VekImageList.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

TOrbDatabase &Db()
{
    TOrbDatabase *db = OrbDatabase();
    if (!db)
        throw Exception(QStringLiteral("No database is open."));
    return *db;
}

const TDBFieldLink &LinkOf(const TDBField &Field, bool Last)
{
    const int count = Field.Links.Count();
    if (count == 0)
        throw Exception(QStringLiteral("The field \"%1\" has no linked table.").arg(Field.Name()));
    return *static_cast<const TDBFieldLink *>(Field.Links.Item(Last ? count - 1 : 0));
}

// A column as a number; Null reads as Default.
int IntOf(const Variant &Value, int Default)
{
    return Value.IsEmptyOrNull() ? Default : Value.ToInt();
}

Variant Int(int Value) { return Variant(int32_t(Value)); }

// The genre rows of a link table: record column and genre column.
struct TGenreLink {
    TDBTable *Table;
    DAORecordset *Rows;
    QString RecordColumn;
    QString GenreColumn;
};

TGenreLink GenreLinkOf(const TDBField &Field)
{
    TGenreLink link;
    link.Table = Db().Tables.GetItem(LinkOf(Field, false).TableTo);
    link.Rows = &RecordsetOf(*link.Table);
    link.RecordColumn = LinkOf(Field, false).IDFieldTo;
    link.GenreColumn = LinkOf(Field, true).IDFieldTo;
    return link;
}

// Puts the link table on the record's genre row at the 1-based Index
// (empty rows skipped when SkipEmpty); False when that row does not exist
// or does not hold Genre (the page was made from other rows).
bool LocateGenreRow(const TGenreLink &Link, int RecordID, int Index, int Genre, bool SkipEmpty)
{
    DAORecordset &rows = *Link.Rows;
    rows.Seek1(QStringLiteral("="), Int(RecordID));
    if (rows.NoMatch())
        return false;
    int count = 0;
    for (; !rows.EOF_(); rows.MoveNext()) {
        if (IntOf(rows.GetCollect(Variant(Link.RecordColumn)), 0) != RecordID)
            return false;
        const int genre = IntOf(rows.GetCollect(Variant(Link.GenreColumn)), 0);
        if (SkipEmpty && genre == -1)
            continue;
        if (++count == Index)
            return genre == Genre;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- pictures

TPersonalRatingGIFListItem &TPersonalRatingGIFList::Add(int RecordID, const QImage &GIF)
{
    FItems.push_back({GIF, RecordID});
    return FItems.back();
}

QPoint RatingPicturePosition(const QRect &Caption, const QSize &Picture)
{
    return QPoint(Caption.left() + 18 + (Caption.width() - Picture.width() - 18) / 2,
                  Caption.top() + (Caption.height() - Picture.height()) / 2);
}

int RatingItemMinimumHeight(const std::vector<int> &Heights)
{
    int height = 0;
    for (int h : Heights)
        if (h > height)
            height = h + 2;
    return height;
}

// Keeps the rating items at least as high as their pictures need.
class TRatingPopupMenu::TStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            if (item && item->menuItemType != QStyleOptionMenuItem::Separator)
                s.setHeight(std::max(s.height(), MinHeight));
        }
        return s;
    }
    int MinHeight = 0;
};

TRatingPopupMenu::TRatingPopupMenu(const TPersonalRatingGIFList &Pictures, QWidget *parent)
    : QMenu(parent), FPictures(Pictures), FStyle(new TStyle)
{
    FStyle->setParent(this);
    setStyle(FStyle);
}

TRatingPopupMenu::~TRatingPopupMenu() = default;

void TRatingPopupMenu::SetMinimumItemHeight(int Height) { FStyle->MinHeight = Height; }
int TRatingPopupMenu::MinimumItemHeight() const { return FStyle->MinHeight; }

void TRatingPopupMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    // The caption is drawn by the picture, not as text.
    if (action && !action->isSeparator())
        option->text.clear();
}

void TRatingPopupMenu::paintEvent(QPaintEvent *e)
{
    QMenu::paintEvent(e);
    QPainter painter(this);
    for (QAction *action : actions()) {
        const int index = action->data().isValid() ? action->data().toInt() : -1;
        if (index < 0 || index >= FPictures.Count())
            continue;
        const QImage &picture = FPictures.Item(index).GIF;
        const QRect item = actionGeometry(action);
        if (item.isEmpty() || !e->rect().intersects(item))
            continue;
        painter.drawImage(RatingPicturePosition(item, picture.size()), picture);
    }
}

// ---------------------------------------------------------------- pop-ups

TExplorerSetData::TExplorerSetData(IExplorerSetDataHost *Explorer)
    : ExplorerControl(Explorer), GenrePopupMenu(new QMenu), PersonalRatingPopupMenu(new TRatingPopupMenu(
                                                                                    PersonalRatingGIFList)),
      PopupImageList(std::make_unique<TVekImageList>())
{
    EnsureBrowseResources();
    PopupImageList->SetSize(6, 6);
    PopupImageList->AddBitmap(QStringLiteral("explorer_selecteddata"), 0xFF00FF);
}

TExplorerSetData::~TExplorerSetData()
{
    delete GenrePopupMenu;
    delete PersonalRatingPopupMenu;
}

void TExplorerSetData::ClosePopup()
{
    if (auto *active = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        active->close();
    GenrePopupMenu->close();
    PersonalRatingPopupMenu->close();
}

void TExplorerSetData::Refresh(bool RegeneratePage)
{
    if (ExplorerControl) {
        ExplorerControl->RepaintViewer();
        if (RegeneratePage)
            ExplorerControl->RefreshPage();
        ExplorerControl->DataSet(*this);
    }
    if (TOrbDatabase *db = OrbDatabase())
        db->DataChanged = true;
}

void TExplorerSetData::StampAndRefresh(const QString &TableName, int RecordID, bool DoRefresh)
{
    TOrbDatabase &db = Db();
    if (TableName == db.Level1Table || TableName == db.Level2Table)
        db.StampLastModified(TableName, RecordID);
    if (DoRefresh)
        Refresh(true);
}

void TExplorerSetData::MarkCurrent(QMenu &Menu)
{
    const QIcon mark = PopupImageList->Count() > 0 ? QIcon(PopupImageList->Image(0)) : QIcon();
    for (QAction *action : Menu.actions()) {
        if (action->property("ImageIndex").toInt() == 0 && action->property("ImageIndex").isValid())
            action->setIcon(mark);
        if (QMenu *sub = action->menu())
            MarkCurrent(*sub);
    }
}

void TExplorerSetData::SetGenre(const QString &Table, const QString &Field, int RecordID, int GenreID, int Index)
{
    const QPoint at = QCursor::pos();
    TOrbDatabase &db = Db();
    const TDBTable *table = db.Tables.GetItem(Table);
    const TDBField *field = table->Fields.GetItem(Field);
    GenreTable = table->Name();
    GenreField = field->Name();
    GenreRecordID = RecordID;
    GenreGenreID = GenreID;
    GenreIndex = Index;

    GenrePopupMenu->clear();
    QAction *remove = GenrePopupMenu->addAction(QStringLiteral("&Remove"));
    connect(remove, &QAction::triggered, this, [this] { RemoveGenreClick(); });
    remove->setEnabled(Index > 0);
    GenrePopupMenu->addSeparator();
    db.FillGroupedMenu(LinkOf(*field, true).TableTo, QStringLiteral("GenreID"),
                       [this](QAction *action) { GenreClick(action); }, GenreID, *GenrePopupMenu,
                       QStringLiteral("MainGenre"), QStringLiteral("SubGenre"));
    MarkCurrent(*GenrePopupMenu);
    GenrePopupMenu->popup(at);
}

void TExplorerSetData::RemoveGenreClick()
{
    const TDBTable *table = Db().Tables.GetItem(GenreTable);
    const TGenreLink link = GenreLinkOf(*table->Fields.GetItem(GenreField));
    if (!LocateGenreRow(link, GenreRecordID, GenreIndex, GenreGenreID, false))
        return;
    link.Rows->Delete();
    if (GenreIndex == 1)
        UpdatePrimaryGenre(table->Name(), GenreRecordID);
    StampAndRefresh(table->Name(), GenreRecordID, true);
}

void TExplorerSetData::GenreClick(QAction *Sender)
{
    RefreshVisibleForms();
    const int picked = Sender ? Sender->data().toInt() : 0;
    const TDBTable *table = Db().Tables.GetItem(GenreTable);
    const TGenreLink link = GenreLinkOf(*table->Fields.GetItem(GenreField));
    DAORecordset &rows = *link.Rows;
    if (GenreIndex == -1) {
        rows.AddNew();
        rows.SetCollect(Variant(link.RecordColumn), Int(GenreRecordID));
    } else {
        if (!LocateGenreRow(link, GenreRecordID, GenreIndex, GenreGenreID, true))
            return;
        rows.Edit();
    }
    rows.SetCollect(Variant(link.GenreColumn), Int(picked));
    rows.Update();
    UpdatePrimaryGenre(table->Name(), GenreRecordID);
    StampAndRefresh(table->Name(), GenreRecordID, true);
}

void TExplorerSetData::UpdatePrimaryGenre(const QString &TableName, int RecordID)
{
    TOrbDatabase &db = Db();
    const TDBTable *table = db.Tables.GetItem(TableName);
    const TGenreLink link = GenreLinkOf(*table->Fields.GetItem(QStringLiteral("Genre")));
    int genre = -1;
    for (;;) {
        link.Rows->Seek1(QStringLiteral("="), Int(RecordID));
        if (link.Rows->NoMatch())
            break;
        genre = IntOf(link.Rows->GetCollect(Variant(link.GenreColumn)), 0);
        if (genre != -1)
            break;
        // An empty row at the head of the record's genres.
        link.Rows->Delete();
        genre = -1;
    }
    if (!db.LocateRecord(RecordID, table->Name()))
        return;
    DAORecordset &records = RecordsetOf(*table);
    const QString column = QStringLiteral("PrimaryGenreID");
    if (IntOf(records.GetCollect(Variant(column)), -1) == genre &&
        !records.GetCollect(Variant(column)).IsEmptyOrNull())
        return;
    records.Edit();
    records.SetCollect(Variant(column), Int(genre));
    records.Update();
}

void TExplorerSetData::SetPersonalRating(const QString &Table, const QString &Field, int RecordID)
{
    const QPoint at = QCursor::pos();
    TOrbDatabase &db = Db();
    const TDBTable *table = db.Tables.GetItem(Table);
    const TDBField *field = table->Fields.GetItem(Field);
    const TDBFieldLink &link = LinkOf(*field, false);
    const TDBTable *ratings = db.Tables.GetItem(link.TableTo);
    PersonalRatingTable = table->Name();
    PersonalRatingField = field->Name();
    PersonalRatingFieldID = link.IDFieldFrom;
    PersonalRatingRecordID = RecordID;

    int current = -1;
    if (db.LocateRecord(RecordID, table->Name()))
        current = IntOf(RecordsetOf(*table).GetCollect(Variant(PersonalRatingFieldID)), -1);

    PersonalRatingPopupMenu->clear();
    PersonalRatingGIFList.Clear();
    int currentIndex = -1;
    int width = 0;
    std::vector<int> heights;
    {
        std::unique_ptr<DAORecordset> rows = RecordsetOf(*ratings).Clone();
        rows->SetIndex(ratings->IndexSortName());
        if (TOrbDatabase::GotoFirst(*rows)) {
            while (!rows->EOF_()) {
                const int id = IntOf(rows->GetCollect(Variant(PersonalRatingFieldID)), -1);
                QImage picture;
                db.LoadLookupImage(*field, id, picture, nullptr);
                PersonalRatingGIFList.Add(id, picture);
                if (id == current)
                    currentIndex = PersonalRatingGIFList.Count() - 1;
                width = std::max(width, picture.width());
                heights.push_back(picture.height());
                rows->MoveNext();
            }
        }
    }
    const int minHeight = RatingItemMinimumHeight(heights);

    // The caption only reserves room for the picture.
    const QFont menuFont = PersonalRatingPopupMenu->font();
    QString caption = QStringLiteral("i");
    while (GetTextWidth(&menuFont, caption) < width && caption.size() <= width)
        caption += QLatin1Char('i');

    PersonalRatingPopupMenu->SetMinimumItemHeight(minHeight);
    const QIcon mark = PopupImageList->Count() > 0 ? QIcon(PopupImageList->Image(0)) : QIcon();
    for (int i = 0; i < PersonalRatingGIFList.Count(); ++i) {
        QAction *item = PersonalRatingPopupMenu->addAction(caption);
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, item] { RatingClick(item); });
        if (i == currentIndex) {
            item->setProperty("ImageIndex", 0);
            item->setIcon(mark);
        }
    }
    if (!PersonalRatingPopupMenu->actions().isEmpty())
        PersonalRatingPopupMenu->popup(at);
}

void TExplorerSetData::RatingClick(QAction *Sender)
{
    RefreshVisibleForms();
    const int index = Sender ? Sender->data().toInt() : -1;
    if (index < 0 || index >= PersonalRatingGIFList.Count())
        return;
    const int newID = PersonalRatingGIFList.Item(index).RecordID;
    TOrbDatabase &db = Db();
    const TDBTable *table = db.Tables.GetItem(PersonalRatingTable);
    if (!db.LocateRecord(PersonalRatingRecordID, table->Name()))
        return;
    DAORecordset &records = RecordsetOf(*table);
    records.Edit();
    records.SetCollect(Variant(PersonalRatingFieldID), Int(newID));
    records.Update();
    StampAndRefresh(table->Name(), PersonalRatingRecordID, false);

    // Patch the picture source of the shown page instead of making it again.
    QString doc;
    bool patched = false;
    if (ExplorerControl && ExplorerControl->CurrentDocument(doc)) {
        const QString cmd = QStringLiteral("CMD:SETRATING:") + PersonalRatingTable + QLatin1Char(',') +
                            PersonalRatingField + QLatin1Char(',') + QString::number(PersonalRatingRecordID);
        const int p = PosText(cmd, doc, true);  // 1-based, 0 when absent
        for (int k = p - 1; p > 0 && k >= 1 && k >= p - 100; --k) {
            if (doc.mid(k - 1, 4) != QLatin1String("*PR:"))
                continue;
            const QString source = QStringLiteral("*PR:") + PersonalRatingTable + QLatin1Char(',') +
                                   PersonalRatingField + QLatin1Char(',') + QString::number(newID);
            const int quote = doc.indexOf(QLatin1Char('"'), k - 1);  // 0-based
            if (quote >= 0 && quote + 1 <= p - 1) {
                doc = doc.left(k - 1) + source + doc.mid(quote);
                patched = true;
            }
            break;
        }
    }
    if (patched) {
        ExplorerControl->ReformatDocument(doc);
        Refresh(false);
    } else {
        Refresh(true);
    }
}
