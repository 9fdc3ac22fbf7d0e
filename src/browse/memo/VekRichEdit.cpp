// TVekRichEdit: storage, properties, format conversions, keys and the
// command codes. Links, addresses, pasting and pictures are in
// VekRichEditLinks.cpp.
#include "browse/memo/VekRichEdit.h"

#include "browse/memo/VekRichDocument.h"
#include "controls/VekEdit.h"
#include "controls/VekSmallControls.h"
#include "core/OrbApp.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/FontDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

namespace {

// Line ends of a text as the document takes them.
QString DocumentLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A stored colour of the settings: $00BBGGRR, or a system colour (high
// byte set) that stands for the window text colour.
QColor SettingsColor(int value)
{
    if (uint32_t(value) & 0xFF000000u)
        return QApplication::palette().color(QPalette::WindowText);
    return VekColorToQColor(value);
}

// The one list format of the editor: "Bullets".
QTextListFormat BulletListFormat()
{
    QTextListFormat f;
    f.setStyle(QTextListFormat::ListDisc);
    f.setIndent(1);
    return f;
}

bool IsBulletStyle(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
           || style == QTextListFormat::ListSquare;
}

// The blocks of the cursor's selection, or its block.
QList<QTextBlock> SelectedBlocks(const QTextCursor &c)
{
    QList<QTextBlock> blocks;
    const QTextDocument *doc = c.document();
    const int start = c.selectionStart();
    int end = c.selectionEnd();
    QTextBlock last = doc->findBlock(end);
    if (c.hasSelection() && last.position() == end && end > start)
        last = last.previous(); // a selection that ends where a paragraph starts
    for (QTextBlock b = doc->findBlock(start); b.isValid(); b = b.next()) {
        blocks << b;
        if (b == last)
            break;
    }
    return blocks;
}

} // namespace

TVekRichEdit::TVekRichEdit(QWidget *parent) : QTextEdit(parent), FDocument(new TVekRichDocument(this))
{
    setDocument(FDocument);
    FDocument->setDocumentMargin(1);
    FDocument->setIndentWidth(20);
    setAcceptRichText(true);
    FStyleFont = CreateDefaultFont();
    Reset();
}

TVekRichEdit::~TVekRichEdit() = default;

// Memo storage ------------------------------------------------------------------

void TVekRichEdit::GetData(QByteArray &S) const
{
    S.clear();
    if (!DocIsEmpty())
        S = EncodeMemoDocument(*FDocument);
}

void TVekRichEdit::SetData(const QByteArray &S)
{
    FSettingData = true;
    clear();
    switch (MemoStreamKind(S)) {
    case TMemoStreamKind::Document:
        setHtml(MemoDocumentHtml(S));
        break;
    case TMemoStreamKind::PlainText:
        setPlainText(DocumentLineBreaks(FromAnsi(S)));
        break;
    case TMemoStreamKind::Empty:
    case TMemoStreamKind::ForeignEditor:
        break;
    }
    FSettingData = false;
}

QString TVekRichEdit::PlainText() const
{
    QString r;
    for (QTextBlock b = FDocument->begin(); b.isValid(); b = b.next()) {
        if (b != FDocument->begin())
            r += QStringLiteral("\r\n");
        QString line = b.text();
        line.remove(QChar::ObjectReplacementCharacter);
        line.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        r += line;
    }
    ControlCharsToBlanks(r);
    return r;
}

void TVekRichEdit::SetPlainText(const QString &Text)
{
    if (Text.isEmpty())
        return;
    FSettingData = true;
    setPlainText(DocumentLineBreaks(Text));
    FSettingData = false;
}

bool TVekRichEdit::DocIsEmpty() const
{
    return FDocument->isEmpty();
}

void TVekRichEdit::Reset()
{
    FSettingData = true;
    if (AppInstance && AppInstance->Config()) {
        const TOrbConfig &config = *AppInstance->Config();
        QFont f = FDocument->defaultFont();
        if (!config.MemoDefaultFontName().isEmpty())
            f.setFamily(config.MemoDefaultFontName());
        if (config.MemoDefaultFontSize() > 0)
            f.setPointSize(config.MemoDefaultFontSize());
        FDocument->setDefaultFont(f);
        FDefaultTextColor = SettingsColor(config.MemoDefaultTextColor());
    }
    FSettingData = false;
}

void TVekRichEdit::Loaded()
{
    FLoaded = true;
    UpdateColor();
    FDocument->setDefaultFont(font());
    setTabChangesFocus(true);
}

// Properties ---------------------------------------------------------------------

void TVekRichEdit::SetReadOnly(bool v)
{
    setReadOnly(v);
    UpdateColor();
}

void TVekRichEdit::UpdateColor()
{
    if (!FLoaded)
        return;
    QPalette p = palette();
    const QPalette standard = QApplication::palette(this);
    p.setColor(QPalette::Base, (isReadOnly() || !isEnabled()) ? standard.color(QPalette::Button)
                                                              : standard.color(QPalette::Base));
    setPalette(p);
}

void TVekRichEdit::ApplyMemoFont()
{
    if (FApplyingFont || !AppInstance || !AppInstance->Config())
        return;
    const TOrbConfig &config = *AppInstance->Config();
    FApplyingFont = true;
    QFont f = font();
    if (!config.MemoDefaultFontName().isEmpty())
        f.setFamily(config.MemoDefaultFontName());
    if (config.MemoDefaultFontSize() > 0)
        f.setPointSize(config.MemoDefaultFontSize());
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Text, SettingsColor(config.MemoDefaultTextColor()));
    setPalette(p);
    FApplyingFont = false;
}

void TVekRichEdit::changeEvent(QEvent *e)
{
    QTextEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange)
        UpdateColor();
    else if (e->type() == QEvent::FontChange)
        ApplyMemoFont();
}

void TVekRichEdit::SetStyleFontBold(bool v)
{
    FStyleFontBold = v;
    ApplyStyleConversion(1);
}

void TVekRichEdit::SetStyleFontItalic(bool v)
{
    FStyleFontItalic = v;
    ApplyStyleConversion(2);
}

void TVekRichEdit::SetStyleFontUnderline(bool v)
{
    FStyleFontUnderline = v;
    ApplyStyleConversion(3);
}

void TVekRichEdit::SetStyleFontName(const QString &v)
{
    FStyleFontName = v;
    ApplyStyleConversion(4);
}

void TVekRichEdit::SetStyleFontSize(int v)
{
    FStyleFontSize = v;
    ApplyStyleConversion(6);
}

void TVekRichEdit::SetColorText(const QColor &v)
{
    FColorText = v;
    ApplyStyleConversion(7);
}

void TVekRichEdit::SetColorBackground(const QColor &v)
{
    FColorBackground = v;
    ApplyStyleConversion(8);
}

void TVekRichEdit::SetColorParaBackground(const QColor &v)
{
    FColorParaBackground = v;
    ApplyParaStyleConversion(5);
}

bool TVekRichEdit::CursorInTable() const
{
    return textCursor().currentTable() != nullptr;
}

bool TVekRichEdit::BulletList() const
{
    const QTextList *list = textCursor().currentList();
    return list && IsBulletStyle(list->format().style());
}

// Conversions ----------------------------------------------------------------------

QTextCharFormat TVekRichEdit::ConvertTextStyle(const QTextCharFormat &Style, int Code) const
{
    QTextCharFormat f = Style;
    switch (Code) {
    case 1:
        f.setFontWeight(FStyleFontBold ? QFont::Bold : QFont::Normal);
        break;
    case 2:
        f.setFontItalic(FStyleFontItalic);
        break;
    case 3:
        f.setFontUnderline(FStyleFontUnderline);
        break;
    case 4:
        f.setFontFamilies(QStringList{FStyleFontName});
        break;
    case 5:
        f.setFont(FStyleFont, QTextCharFormat::FontPropertiesAll);
        if (FStyleFontColor.isValid())
            f.setForeground(FStyleFontColor);
        break;
    case 6:
        if (FStyleFontSize > 0)
            f.setFontPointSize(FStyleFontSize);
        break;
    case 7:
        if (FColorText.isValid())
            f.setForeground(FColorText);
        else
            f.clearForeground();
        break;
    case 8:
        if (FColorBackground.isValid())
            f.setBackground(FColorBackground);
        else
            f.clearBackground();
        break;
    case 99:
        f.setFontWeight(QFont::Normal);
        f.setFontItalic(false);
        f.setFontUnderline(false);
        f.setFontStrikeOut(false);
        f.setFontFamilies(QStringList{GetDefaultFontName()});
        f.setFontPointSize(GetDefaultFontSize());
        f.setForeground(QColor(Qt::black));
        f.clearBackground();
        f.setVerticalAlignment(QTextCharFormat::AlignNormal);
        break;
    case 100:
        f = NonLinkStyle(f);
        break;
    default:
        break;
    }
    return f;
}

QTextBlockFormat TVekRichEdit::ConvertParaStyle(const QTextBlockFormat &Style, int Code) const
{
    QTextBlockFormat f = Style;
    switch (Code) {
    case 1:
        f.setAlignment(Qt::AlignLeft);
        break;
    case 2:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case 3:
        f.setAlignment(Qt::AlignRight);
        break;
    case 4:
        f.setAlignment(Qt::AlignJustify);
        break;
    case 5:
        if (FColorParaBackground.isValid())
            f.setBackground(FColorParaBackground);
        else
            f.clearBackground();
        break;
    case 6:
        f.setLeftMargin(qMin<qreal>(f.leftMargin() + 20, 200));
        break;
    case 7:
        f.setLeftMargin(qMax<qreal>(f.leftMargin() - 20, 0));
        break;
    case 99:
        f.setAlignment(Qt::AlignLeft);
        f.clearBackground();
        f.setLeftMargin(0);
        f.setIndent(0);
        break;
    default:
        break;
    }
    return f;
}

QTextCharFormat TVekRichEdit::HyperlinkStyle(const QTextCharFormat &Style, const QString &Tag)
{
    QTextCharFormat f = Style;
    f.setForeground(QColor(0, 0, 255));
    f.setFontUnderline(true);
    f.setAnchor(true);
    f.setAnchorHref(Tag);
    return f;
}

QTextCharFormat TVekRichEdit::NonLinkStyle(const QTextCharFormat &Style)
{
    QTextCharFormat f = Style;
    f.clearForeground(); // the window text colour
    f.setFontUnderline(false);
    f.setAnchor(false);
    f.clearProperty(QTextFormat::AnchorHref);
    return f;
}

void TVekRichEdit::ForEachSelectedItem(const std::function<QTextCharFormat(const QTextCharFormat &)> &convert,
                                       bool WholeItems)
{
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    struct TPiece {
        int From, To;
        QTextCharFormat Format;
    };
    QList<TPiece> pieces; // collected first: changing formats moves fragments
    for (QTextBlock b = FDocument->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = f.position();
            const int to = f.position() + f.length();
            if (to <= start || from >= end)
                continue;
            pieces.append({WholeItems ? from : qMax(from, start), WholeItems ? to : qMin(to, end),
                           convert(f.charFormat())});
        }
    }
    QTextCursor edit(FDocument);
    edit.beginEditBlock();
    for (const TPiece &p : pieces) {
        edit.setPosition(p.From);
        edit.setPosition(p.To, QTextCursor::KeepAnchor);
        edit.setCharFormat(p.Format);
    }
    edit.endEditBlock();
}

void TVekRichEdit::ApplyStyleConversion(int Code)
{
    if (!textCursor().hasSelection()) {
        setCurrentCharFormat(ConvertTextStyle(textCursor().charFormat(), Code));
        return;
    }
    ForEachSelectedItem([this, Code](const QTextCharFormat &f) { return ConvertTextStyle(f, Code); });
}

void TVekRichEdit::ApplyParaStyleConversion(int Code)
{
    QTextCursor edit(FDocument);
    edit.beginEditBlock();
    for (const QTextBlock &b : SelectedBlocks(textCursor())) {
        edit.setPosition(b.position());
        edit.setBlockFormat(ConvertParaStyle(b.blockFormat(), Code));
    }
    edit.endEditBlock();
}

// Editing commands --------------------------------------------------------------------

void TVekRichEdit::InsertDate()
{
    insertPlainText(QLocale::c().toString(QDate::currentDate(), FormatSettings().ShortDateFormat));
}

void TVekRichEdit::InsertTime()
{
    insertPlainText(QLocale::c().toString(QTime::currentTime(), FormatSettings().LongTimeFormat));
}

void TVekRichEdit::SelectAll()
{
    selectAll();
    viewport()->update();
}

void TVekRichEdit::CopyToClipboard()
{
    copy();
}

void TVekRichEdit::CutToClipboard()
{
    cut();
}

void TVekRichEdit::RemoveFormatting()
{
    QTextCursor edit(FDocument);
    edit.beginEditBlock();
    for (const QTextBlock &b : SelectedBlocks(textCursor())) {
        if (QTextList *list = b.textList())
            list->remove(b);
        edit.setPosition(b.position());
        edit.setBlockFormat(ConvertParaStyle(QTextBlockFormat(), 99));
    }
    ApplyStyleConversion(99);
    edit.endEditBlock();
    UpdateHyperlinkStyle();
}

void TVekRichEdit::UpdateHyperlinkStyle()
{
    QTextCharFormat link;
    link.setForeground(QColor(0, 0, 255));
    link.setFontUnderline(true);
    QList<QPair<int, int>> ranges;
    for (QTextBlock b = FDocument->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor())
                ranges.append({f.position(), f.position() + f.length()});
        }
    }
    QTextCursor edit(FDocument);
    edit.beginEditBlock();
    for (const auto &r : ranges) {
        edit.setPosition(r.first);
        edit.setPosition(r.second, QTextCursor::KeepAnchor);
        edit.mergeCharFormat(link);
    }
    edit.endEditBlock();
    FDocument->setModified(true);
    viewport()->update();
}

void TVekRichEdit::EditFont()
{
    if (!dlgFont)
        dlgFont = new TFontDialog(this);
    const QTextCharFormat current = textCursor().charFormat();
    dlgFont->SetCurrentFont(current.font().resolve(FDocument->defaultFont()));
    dlgFont->SetColor(current.foreground().style() != Qt::NoBrush ? current.foreground().color() : FDefaultTextColor);
    if (Dialogs().ShowModalForm(*dlgFont) != QDialog::Accepted)
        return;
    FStyleFont = dlgFont->CurrentFont();
    FStyleFontColor = dlgFont->Color();
    ApplyStyleConversion(5);
    UpdateHyperlinkStyle();
}

void TVekRichEdit::AddTableRow()
{
    QTextCursor c = textCursor();
    QTextTable *table = c.currentTable();
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(c);
    table->insertRows(cell.row() + 1, 1);
    FDocument->setModified(true);
    setTextCursor(table->cellAt(cell.row() + 1, cell.column()).firstCursorPosition());
}

void TVekRichEdit::ExecuteCommand(int Code)
{
    switch (Code) {
    case 1: CutToClipboard(); break;
    case 2: CopyToClipboard(); break;
    case 3: PasteFromClipboard(); break;
    case 4: SelectAll(); break;
    case 11: EditFont(); break;
    case 12: case 13: case 14: case 15: ApplyParaStyleConversion(Code - 11); break;
    case 16: {
        QTextCursor edit(FDocument);
        edit.beginEditBlock();
        const bool remove = BulletList();
        const QList<QTextBlock> blocks = SelectedBlocks(textCursor());
        for (const QTextBlock &b : blocks) {
            if (QTextList *list = b.textList()) {
                list->remove(b);
                edit.setPosition(b.position());
                QTextBlockFormat f = b.blockFormat();
                f.setIndent(0);
                edit.setBlockFormat(f);
            }
        }
        if (!remove && !blocks.isEmpty()) {
            edit.setPosition(blocks.first().position());
            edit.setPosition(blocks.last().position(), QTextCursor::KeepAnchor);
            edit.createList(BulletListFormat());
        }
        edit.endEditBlock();
        break;
    }
    case 17: InsertImage(); break;
    case 18: PasteFromClipboardPlainText(); break;
    case 19: EditTableProperties(); break;
    case 20: AddTableRow(); break;
    default: break; // 10 and unknown codes: nothing
    }
}

// Keys ----------------------------------------------------------------------------------

void TVekRichEdit::KeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Shift & Qt::ControlModifier) {
        if (Key == Qt::Key_D && FInsertDateOK)
            CtrlD_Pressed = true;
        else if (Key == Qt::Key_T && FInsertTimeOK)
            CtrlT_Pressed = true;
    }
    if (!FLoaded)
        return;
    if (Key == Qt::Key_Space || Key == Qt::Key_Return || Key == Qt::Key_Enter)
        DetectAddress();
    EndLinkAtCaret();
}

void TVekRichEdit::KeyPress(QChar &Key)
{
    if (!CtrlD_Pressed && !CtrlT_Pressed)
        return;
    const bool date = CtrlD_Pressed;
    CtrlD_Pressed = false;
    CtrlT_Pressed = false;
    if (isReadOnly())
        return;
    if (date)
        InsertDate();
    else
        InsertTime();
    Key = QChar();
}

void TVekRichEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Paste)) {
        // Pasting waits for the key to be handled, as a posted paste would.
        QMetaObject::invokeMethod(this, [this] { PasteFromClipboard(); }, Qt::QueuedConnection);
        e->accept();
        return;
    }
    KeyDown(e->key(), e->modifiers());
    if (CtrlD_Pressed || CtrlT_Pressed) {
        QChar typed = TypedChar(e->key(), e->modifiers(), e->text());
        KeyPress(typed);
        if (typed.isNull()) {
            e->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(e);
}
