// The genre and rating pop-ups of a record browser: a record page lets the
// user change a record's genres (rows of a link table) and its rating (a
// lookup value shown as a picture) in place. TExplorerSetData shows the
// pop-up menu at the mouse pointer, writes the choice into the database
// object's tables and brings the page up to date.
//
// Schema shapes relied on (links of the field, first = 0, last = Count - 1):
//   genre field F of table T: the first link's TableTo is the link table L
//     (one row per record and genre); the first link's IDFieldTo is L's
//     record column, the last link's IDFieldTo L's genre column; the last
//     link's TableTo is the genre table with "GenreID", "MainGenre" and
//     "SubGenre". A genre of -1 in L marks an empty row. T has
//     "PrimaryGenreID". L's recordset is indexed by the record column.
//   rating field F of table T: the first link's TableTo is the rating
//     table R; the first link's IDFieldFrom names the rating ID column in T
//     and in R; R is ordered by its IndexSortName index.
//
// Nothing in the library calls SetGenre or SetPersonalRating: the product's
// command handler does (the database object's RunCommand receives the
// browser). A rating's page carries "CMD:SETRATING:" table "," field ","
// record close after the rating's picture source "*PR:"; a rating change
// patches that source in the shown page instead of making the page again.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class TExplorerSetData;
class TVekImageList;

// What the pop-ups need of the record browser that owns them.
class IExplorerSetDataHost
{
public:
    virtual ~IExplorerSetDataHost() = default;
    // Repaints the viewer.
    virtual void RepaintViewer() = 0;
    // Makes the current page again from the database.
    virtual void RefreshPage() = 0;
    // The browser's OnDataSet event, with the pop-ups as sender.
    virtual void DataSet(TExplorerSetData &Sender) = 0;
    // The whole HTML of the current history entry; False without one.
    virtual bool CurrentDocument(QString &Doc) = 0;
    // Replaces the current entry's HTML and shows it again, keeping the
    // scroll position.
    virtual void ReformatDocument(const QString &Doc) = 0;
};

// One picture per rating value, in the rating table's order.
struct TPersonalRatingGIFListItem {
    QImage GIF;
    int RecordID = 0;
};

class TPersonalRatingGIFList
{
public:
    TPersonalRatingGIFListItem &Add(int RecordID, const QImage &GIF);
    int Count() const { return int(FItems.size()); }
    const TPersonalRatingGIFListItem &Item(int Index) const { return FItems.at(size_t(Index)); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TPersonalRatingGIFListItem> FItems;
};

// The rating menu: each item's caption only reserves room; the item's
// picture (its data: an index into Pictures) is drawn in its place.
class TRatingPopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TRatingPopupMenu(const TPersonalRatingGIFList &Pictures, QWidget *parent = nullptr);
    ~TRatingPopupMenu() override;
    // Items are at least this high.
    void SetMinimumItemHeight(int Height);
    int MinimumItemHeight() const;

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    void paintEvent(QPaintEvent *e) override;

private:
    const TPersonalRatingGIFList &FPictures;
    class TStyle;
    TStyle *FStyle;
};

// Where a rating picture is drawn in an item's caption area: centred to the
// right of an 18-pixel strip (halves truncated toward zero).
QPoint RatingPicturePosition(const QRect &Caption, const QSize &Picture);
// The menu items' minimum height for the pictures' heights in order: it
// starts at 0 and every picture taller than it makes it that height + 2.
int RatingItemMinimumHeight(const std::vector<int> &Heights);

class TExplorerSetData : public QObject
{
    Q_OBJECT
public:
    explicit TExplorerSetData(IExplorerSetDataHost *Explorer);
    ~TExplorerSetData() override;

    // Closes an open pop-up (the browser calls it before its page changes).
    void ClosePopup();
    // Repaints the viewer; with RegeneratePage the page is made again; then
    // the browser's OnDataSet fires and the database object's DataChanged
    // is set.
    void Refresh(bool RegeneratePage);
    // The genre menu for the record's genre GenreID at 1-based position
    // Index among its genres (-1: add a genre).
    void SetGenre(const QString &Table, const QString &Field, int RecordID, int GenreID, int Index);
    // The rating menu for the record's rating field.
    void SetPersonalRating(const QString &Table, const QString &Field, int RecordID);
    // The record's "PrimaryGenreID" := the genre of its first genre row
    // (-1 when it has none); empty rows at the head are deleted.
    void UpdatePrimaryGenre(const QString &TableName, int RecordID);

    IExplorerSetDataHost *ExplorerControl;
    QString GenreField;
    int GenreGenreID = 0;
    int GenreIndex = 0;
    QMenu *GenrePopupMenu;
    int GenreRecordID = 0;
    QString GenreTable;
    QString PersonalRatingFieldID;
    TPersonalRatingGIFList PersonalRatingGIFList;
    QString PersonalRatingField;
    TRatingPopupMenu *PersonalRatingPopupMenu;
    int PersonalRatingRecordID = 0;
    QString PersonalRatingTable;
    std::unique_ptr<TVekImageList> PopupImageList;

    // The click handlers (a menu item's data is its tag).
    void RemoveGenreClick();
    void GenreClick(QAction *Sender);
    void RatingClick(QAction *Sender);

private:
    // Stamps the record of T when T is a record level, then Refresh(True).
    void StampAndRefresh(const QString &TableName, int RecordID, bool DoRefresh);
    // Marks the actions that carry image index 0 with the picture of it.
    void MarkCurrent(QMenu &Menu);
};
