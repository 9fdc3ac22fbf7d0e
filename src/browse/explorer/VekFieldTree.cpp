#include "browse/explorer/VekFieldTree.h"

#include "browse/explorer/OrbDatabase.h"
#include "core/OrbApp.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const int kImageRole = Qt::UserRole + 16;

QList<QObject *> *gFieldTreeList = nullptr;

bool LessIgnoringCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

TOrbDatabase &Db()
{
    TOrbDatabase *db = OrbDatabase();
    if (!db)
        throw Exception(QStringLiteral("No database is open"));
    return *db;
}


}  // namespace

void InitFieldTreeUnit()
{
    if (!gFieldTreeList)
        gFieldTreeList = new QList<QObject *>;
}

void FreeFieldTreeUnit()
{
    delete gFieldTreeList;
    gFieldTreeList = nullptr;
}

// ---------------------------------------------------------------- field tree

TVekFieldTree::TVekFieldTree(QWidget *parent) : TVekTreeView(parent)
{
    setHeaderHidden(true);
}

int TVekFieldTree::NodeImageIndex(const Node *node)
{
    return node ? node->data(0, kImageRole).toInt() : -1;
}

void TVekFieldTree::SetNodeImageIndex(Node *node, int index) { node->setData(0, kImageRole, index); }

TDBField *TVekFieldTree::NodeField(const Node *node)
{
    return NodeImageIndex(node) == imgField ? static_cast<TDBField *>(NodeData(node)) : nullptr;
}

TDBTable *TVekFieldTree::NodeTable(const Node *node)
{
    return NodeImageIndex(node) == imgTable ? static_cast<TDBTable *>(NodeData(node)) : nullptr;
}

TVekTreeView::Node *TVekFieldTree::TopNode()
{
    if (topLevelItemCount() == 0) {
        Node *top = AddNode(nullptr, TopNodeText);
        SetNodeImageIndex(top, imgTop);
    }
    return topLevelItem(0);
}

TVekTreeView::Node *TVekFieldTree::TableNode(const TDBTable *table) const
{
    if (topLevelItemCount() == 0)
        return nullptr;
    const Node *top = topLevelItem(0);
    for (int i = 0; i < top->childCount(); ++i)
        if (NodeTable(top->child(i)) == table)
            return top->child(i);
    return nullptr;
}

void TVekFieldTree::Fill(const QStringList &TableNames)
{
    if (Tables.isEmpty())
        Tables = TableNames;
    TOrbDatabase &db = Db();

    // The tables with their display names; the first is the main table.
    QList<QPair<QString, TDBTable *>> tables;
    for (const QString &name : TableNames) {
        TDBTable *t = db.Tables.GetItem(name);
        tables.append({t->TblNameUser(), t});
    }
    const TDBTable *mainTable = tables.isEmpty() ? nullptr : tables.first().second;
    const bool mainIsDatabaseMain =
        mainTable && (mainTable->Name().compare(db.Level1Table, Qt::CaseInsensitive) == 0 ||
                      mainTable->TblName.compare(db.Level1Table, Qt::CaseInsensitive) == 0);
    if (SortTables)
        std::stable_sort(tables.begin(), tables.end(),
                         [](const auto &a, const auto &b) { return LessIgnoringCase(a.first, b.first); });

    FSearchList.clear();
    Node *top = TopNode();
    Clear();
    setUpdatesEnabled(false);
    Node *firstTable = nullptr;
    for (const auto &[tableName, table] : tables) {
        Node *tableNode = AddNode(top, tableName, table);
        SetNodeImageIndex(tableNode, imgTable);
        if (!firstTable)
            firstTable = tableNode;
        // "group TAB name" lines with their fields.
        QList<QPair<QString, TDBField *>> lines;
        for (int i = 0; i < table->Fields.Count(); ++i) {
            TDBField *field = table->Fields.Field(i);
            if (field->MainTableOnly && !mainIsDatabaseMain)
                continue;
            if (!field->InUse && !ShowNotInUse)
                continue;
            if (Exclude != exfNone && Exclude >= 0 && Exclude < int(field->Exclude.size()) &&
                field->Exclude.test(size_t(Exclude)))
                continue;
            QString name = field->FldNameUser();
            QString group = field->Group;
            bool include = true;
            if (OnField)
                OnField(this, field, name, group, include);
            if (!include)
                continue;
            if (!GroupFields)
                group.clear();
            lines.append({group + QLatin1Char('\t') + name, field});
        }
        if (SortFields)
            std::stable_sort(lines.begin(), lines.end(),
                             [](const auto &a, const auto &b) { return LessIgnoringCase(a.first, b.first); });
        Node *parent = tableNode;
        QString previousGroup;
        for (const auto &[line, field] : lines) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            const QString group = line.left(tab);
            const QString name = line.mid(tab + 1);
            if (GroupFields && group.compare(previousGroup, Qt::CaseInsensitive) != 0) {
                previousGroup = group;
                if (group.isEmpty()) {
                    parent = tableNode;
                } else {
                    parent = AddNode(tableNode, group);
                    SetNodeImageIndex(parent, imgGroup);
                }
            }
            Node *fieldNode = AddNode(parent, name, field);
            SetNodeImageIndex(fieldNode, imgField);
            FSearchList.append({name + QStringLiteral(" (") + tableName + QLatin1Char(')'), field});
        }
        tableNode->setExpanded(true);
    }
    top->setExpanded(true);
    setUpdatesEnabled(true);
    std::stable_sort(FSearchList.begin(), FSearchList.end(),
                     [](const TFieldTreeEntry &a, const TFieldTreeEntry &b) { return LessIgnoringCase(a.Text, b.Text); });
    if (firstTable)
        scrollToItem(firstTable);
}

// ---------------------------------------------------------------- combo field tree

TVekComboFieldTree::TVekComboFieldTree(QWidget *parent)
    : QWidget(parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)),
      FPopup(new QFrame(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)),
      FTree(new TVekFieldTree(FPopup))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FEdit);
    layout->addWidget(FButton);
    FButton->setArrowType(Qt::DownArrow);
    FButton->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(FEdit);
    FEdit->installEventFilter(this);

    FPopup->setFrameShape(QFrame::Box);
    FPopup->setAttribute(Qt::WA_ShowWithoutActivating);
    auto *popupLayout = new QVBoxLayout(FPopup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->addWidget(FTree);
    FTree->setFocusPolicy(Qt::NoFocus);
    FTree->SetVekReadOnly(true);

    connect(FButton, &QToolButton::clicked, this, [this] {
        if (FDroppedDown)
            CloseUp();
        else
            DropDown();
    });
    // A click on a field chooses it.
    connect(FTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (TDBField *field = TVekFieldTree::NodeField(item)) {
            CloseUp();
            ResolveText(field->Table() ? field->Table()->Name() : QString(), field->Name(), true);
        }
    });
}

TVekComboFieldTree::~TVekComboFieldTree() = default;

void TVekComboFieldTree::SetTables(const QStringList &tables)
{
    FTables = tables;
    FTree->Tables = tables;
}

void TVekComboFieldTree::RefillIfNeeded()
{
    if (FTree->Tables.isEmpty())
        return;
    TAppWaitState wait;
    RefreshVisibleForms();
    FTree->Fill(FTree->Tables);
    FTree->Tables.clear();
}

QString TVekComboFieldTree::DisplayText(const TDBField *field) const
{
    const TDBTable *table = field->Table();
    return (table ? table->TblNameUser() : QString()) + QLatin1Char('.') + field->FldNameUser();
}

void TVekComboFieldTree::ShowField(bool Notify)
{
    if (!FField) {
        FEdit->clear();
        return;
    }
    FEdit->setText(DisplayText(FField));
    if (Notify) {
        RefreshVisibleForms();
        if (OnFieldChosen)
            OnFieldChosen(this, FField);
    }
}

void TVekComboFieldTree::ClearChoice()
{
    FField = nullptr;
    if (FTree->topLevelItemCount() > 0)
        FTree->SetSelected(FTree->topLevelItem(0));
    FEdit->clear();
}

bool TVekComboFieldTree::LocateField()
{
    try {
        RefillIfNeeded();
        if (!FField) {
            ClearChoice();
            return false;
        }
        TDBTable *table = FField->Table();
        const bool offered = table && std::any_of(FTables.cbegin(), FTables.cend(), [&](const QString &name) {
                                 return name.compare(table->Name(), Qt::CaseInsensitive) == 0;
                             });
        if (!offered) {
            FEdit->setText(DisplayText(FField));
            return false;
        }
        using Node = TVekTreeView::Node;
        Node *parent = FTree->TableNode(table);
        if (!parent) {
            ClearChoice();
            return false;
        }
        if (!FField->Group.isEmpty())
            for (int i = 0; i < parent->childCount(); ++i)
                if (TVekFieldTree::NodeImageIndex(parent->child(i)) == TVekFieldTree::imgGroup &&
                    parent->child(i)->text(0).compare(FField->Group, Qt::CaseInsensitive) == 0) {
                    parent = parent->child(i);
                    break;
                }
        Node *node = FTree->FindData(parent, FField);
        if (!node && !FField->InUse) {
            // A field the tree does not list gets its node, in alphabetical
            // order of the display names.
            const QString name = FField->FldNameUser();
            int at = 0;
            while (at < parent->childCount() && LessIgnoringCase(parent->child(at)->text(0), name))
                ++at;
            node = new QTreeWidgetItem(QStringList{name});
            TVekTreeView::SetNodeData(node, FField);
            TVekFieldTree::SetNodeImageIndex(node, TVekFieldTree::imgField);
            parent->insertChild(at, node);
        }
        if (!node) {
            ClearChoice();
            return false;
        }
        FTree->SetSelected(node);
        FEdit->setText(DisplayText(FField));
        return true;
    } catch (const Exception &) {
        ClearChoice();
        return false;
    }
}

void TVekComboFieldTree::ResolveText(const QString &TableName, const QString &FieldName, bool Notify)
{
    RefillIfNeeded();
    QString tableName = TableName;
    QString fieldName = FieldName;
    if (tableName.isEmpty() && fieldName.isEmpty()) {
        const QString text = Trim(FEdit->text());
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            tableName = Trim(text.left(dot));
            fieldName = Trim(text.mid(dot + 1));
        } else {
            fieldName = text;
            tableName = FTables.isEmpty() ? QString() : FTables.first();
        }
    }
    if (tableName.isEmpty() || fieldName.isEmpty()) {
        ClearChoice();
        return;
    }
    TOrbDatabase &db = Db();
    for (const QString &offered : FTables) {
        TDBTable *table = db.Tables.GetItem(offered);
        if (tableName.compare(table->TblNameUser(), Qt::CaseInsensitive) != 0 &&
            tableName.compare(table->Name(), Qt::CaseInsensitive) != 0)
            continue;
        for (int i = 0; i < table->Fields.Count(); ++i) {
            TDBField *field = table->Fields.Field(i);
            if (fieldName.compare(field->FldNameUser(), Qt::CaseInsensitive) == 0 ||
                fieldName.compare(field->Name(), Qt::CaseInsensitive) == 0) {
                FField = field;
                LocateField();
                ShowField(Notify);
                return;
            }
        }
    }
    // Nothing matches: the field chosen before stays.
    ShowField(false);
}

void TVekComboFieldTree::DropDown()
{
    if (FDroppedDown)
        return;
    RefillIfNeeded();
    if (FField)
        LocateField();
    FPopup->move(mapToGlobal(QPoint(0, height())));
    FPopup->resize(qMax(width(), 250), 300);
    FPopup->show();
    FDroppedDown = true;
}

void TVekComboFieldTree::CloseUp()
{
    FPopup->hide();
    FDroppedDown = false;
}

// Enter with the drop-down showing chooses the highlighted field; with it
// closed, the typed text is resolved, and the key counts as handled only
// when that changed the text. Escape with the drop-down showing closes it
// and shows the chosen field again.
bool TVekComboFieldTree::DialogKey(int Key)
{
    if (Key == 13) {
        if (FDroppedDown) {
            CloseUp();
            if (TDBField *field = TVekFieldTree::NodeField(FTree->Selected()))
                ResolveText(field->Table() ? field->Table()->Name() : QString(), field->Name(), true);
            return true;
        }
        const QString before = FEdit->text();
        ResolveText(QString(), QString(), true);
        return FEdit->text() != before;
    }
    if (Key == 27 && FDroppedDown) {
        CloseUp();
        ShowField(false);
        return true;
    }
    return false;
}

bool TVekComboFieldTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            if (key->modifiers() & Qt::AltModifier) {
                if (FDroppedDown)
                    CloseUp();
                else
                    DropDown();
                return true;
            }
            if (FDroppedDown) {
                // The highlight moves in the drop-down tree.
                QTreeWidgetItem *current = FTree->currentItem();
                QTreeWidgetItem *next = !current ? FTree->topLevelItem(0)
                                        : key->key() == Qt::Key_Down ? FTree->itemBelow(current)
                                                                     : FTree->itemAbove(current);
                if (next)
                    FTree->SetSelected(next);
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With the drop-down closed the edit resolves what was typed;
            // otherwise the key goes on to the dialog, which hands it back.
            if (!FDroppedDown && DialogKey(13))
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
