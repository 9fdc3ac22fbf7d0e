// Schema-picking controls of the catalogue browser: the field tree (the
// tables of the product database with their fields, grouped and sorted,
// and a searchable list of the fields beside it) and the combo field tree
// (an edit with a drop-down field tree, for sort-order fields).
//
// They live with the browsing library rather than with the controls
// because they read the schema and the database object, which stand above
// the controls; the dialog form reaches the combo through the
// IVekDialogKeyTarget interface of the form unit.
#pragma once

#include "controls/VekTreeView.h"
#include "core/VekForm.h"

#include <QFrame>
#include <QStringList>

#include <functional>

class QLineEdit;
class QToolButton;
class TDBField;
class TDBTable;

// The kind of use a field tree lists fields for. A field whose Exclude
// set holds the tree's kind is left out; exfNone leaves nothing out.
using TExcludeField = int;
constexpr TExcludeField exfNone = 0;
constexpr TExcludeField exfSort = 1;

// One line of the searchable field list: the field's display name, " (",
// its table's display name and ")".
struct TFieldTreeEntry {
    QString Text;
    TDBField *Field = nullptr;
};

class TVekFieldTree : public TVekTreeView
{
    Q_OBJECT
public:
    // The owner may rename, regroup or drop (Include := false) each field.
    using FieldEvent = std::function<void(TVekFieldTree *Sender, TDBField *Field, QString &FieldName,
                                          QString &GroupName, bool &Include)>;

    // Image indexes of the node kinds.
    enum { imgTop = 0, imgTable = 1, imgGroup = 2, imgField = 3 };

    explicit TVekFieldTree(QWidget *parent = nullptr);

    // Lists the tables named (keys of the database object's table list; the
    // first is the main table) under the top node. When Tables is empty it
    // takes these names.
    void Fill(const QStringList &TableNames);

    static int NodeImageIndex(const Node *node);
    static void SetNodeImageIndex(Node *node, int index);
    // The field of a field node, the table of a table node (else nullptr).
    static TDBField *NodeField(const Node *node);
    static TDBTable *NodeTable(const Node *node);
    // The top node (made when the tree has none).
    Node *TopNode();
    Node *TableNode(const TDBTable *table) const;

    const QList<TFieldTreeEntry> &SearchList() const { return FSearchList; }

    TExcludeField Exclude = exfNone;
    bool ShowNotInUse = false;
    bool GroupFields = false;
    bool SortTables = false;
    bool SortFields = false;
    FieldEvent OnField;
    QString TopNodeText = QStringLiteral("Fields");
    // The tree's own table collection (see Fill and TVekComboFieldTree).
    QStringList Tables;

private:
    QList<TFieldTreeEntry> FSearchList;
};

class TVekComboFieldTree : public QWidget, public IVekDialogKeyTarget
{
    Q_OBJECT
public:
    using FieldChosenEvent = std::function<void(TVekComboFieldTree *Sender, TDBField *Field)>;

    explicit TVekComboFieldTree(QWidget *parent = nullptr);
    ~TVekComboFieldTree() override;

    // The tables offered (keys of the table list); the drop-down tree is
    // filled from them when it is next needed.
    const QStringList &Tables() const { return FTables; }
    void SetTables(const QStringList &tables);
    TDBField *Field() const { return FField; }
    // Chooses a field (nullptr: none) without showing it.
    void SetField(TDBField *field) { FField = field; }

    // The edit shows "table.field" in display names (empty without a
    // field); with Notify all visible forms are repainted and OnFieldChosen
    // is fired.
    void ShowField(bool Notify);
    // Selects the chosen field's node in the drop-down tree (adding the
    // node of a field not in use); False, with the field cleared, when it
    // has none.
    bool LocateField();
    // Chooses the field named TableName.FieldName (display or key names,
    // any case); with both empty, the edit's "table.field" or "field" (of
    // the first table offered).
    void ResolveText(const QString &TableName, const QString &FieldName, bool Notify);

    bool DroppedDown() const { return FDroppedDown; }
    void DropDown();
    void CloseUp();

    // Enter and Escape: see the .cpp.
    bool DialogKey(int Key) override;
    bool DropDownShowing() const override { return FDroppedDown; }

    QLineEdit *Edit() const { return FEdit; }
    TVekFieldTree *Tree() const { return FTree; }

    FieldChosenEvent OnFieldChosen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefillIfNeeded();
    void ClearChoice();
    QString DisplayText(const TDBField *field) const;

    QLineEdit *FEdit;
    QToolButton *FButton;
    QFrame *FPopup;
    TVekFieldTree *FTree;
    TDBField *FField = nullptr;
    bool FDroppedDown = false;
    QStringList FTables;
};

// Start-up and shutdown steps of the field-tree unit: its (unused) object
// list.
void InitFieldTreeUnit();
void FreeFieldTreeUnit();
