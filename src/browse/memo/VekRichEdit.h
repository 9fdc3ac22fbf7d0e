// TVekRichEdit: the editor of formatted memo fields (notes, biographies)
// over Qt's QTextEdit. It stores a memo in the program's own memo format
// (see VekRichDocument.h) and falls back to plain text, turns web and
// e-mail addresses into links as they are typed, converts text and
// paragraph formats on command, pastes HTML or plain text, inserts
// pictures and links, and opens links through the application object.
//
// Terms: an "item" is a run of text of one format (a QTextFragment); a
// link is an item whose format is an anchor, its "tag" the anchor's target.
// Colours are QColor; an invalid colour means "none" (no background).
#pragma once

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>

class TFontDialog;
class QTextBlockFormat;
class TVekRichDocument;

// The word before the caret that address detection looks at.
struct TAddressWord {
    int Start = 0;     // 0-based offset of the address in the text looked at
    int Length = 0;    // length of the address
    QString Tag;       // the link target ("mailto:" added to e-mail addresses)
};

// Address detection on the text before the caret (the caret at its end):
// the word after the last blank, less one leading quote or opening bracket
// and one trailing quote, closing bracket, comma, colon or semicolon. True
// when that word is a web address (one of the known prefixes) or an e-mail
// address ("@" with a "." after it).
bool FindAddressBeforeCaret(const QString &textBeforeCaret, TAddressWord &word);

class TVekRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TVekRichEdit(QWidget *parent = nullptr);
    ~TVekRichEdit() override;

    // Memo storage ------------------------------------------------------------
    // S is cleared; unless the document is empty it receives the document
    // in the memo format.
    void GetData(QByteArray &S) const;
    // Loads a memo: the memo format; a stream of the original editor
    // component gives an empty document (its plain-text companion field is
    // the one to show); anything else is plain text in the ANSI code page.
    void SetData(const QByteArray &S);
    // The text of the document (pictures left out), paragraphs joined with
    // CR LF, control characters other than TAB, LF and CR as blanks.
    QString PlainText() const;
    // A non-empty text replaces the document; an empty one changes nothing.
    void SetPlainText(const QString &Text);
    bool DocIsEmpty() const;
    // Back to the default formats: the settings' memo font and colour for
    // the default text, the bullet list format.
    void Reset();
    // The form finished loading: address detection and recolouring start,
    // the default text takes the editor's font, Tab moves the focus.
    void Loaded();
    bool SettingData() const { return FSettingData; }

    // Properties --------------------------------------------------------------
    bool InsertDateOK() const { return FInsertDateOK; }
    void SetInsertDateOK(bool v) { FInsertDateOK = v; }
    bool InsertTimeOK() const { return FInsertTimeOK; }
    void SetInsertTimeOK(bool v) { FInsertTimeOK = v; }
    bool ShowEditorPopup() const { return FShowEditorPopup; }
    void SetShowEditorPopup(bool v) { FShowEditorPopup = v; }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v);
    // The values the text conversions apply; writing one applies its
    // conversion (StyleFont and its colour: none, EditFont applies them).
    const QFont &StyleFont() const { return FStyleFont; }
    void SetStyleFont(const QFont &v) { FStyleFont = v; }
    // The text colour of StyleFont (none: the whole-font conversion keeps
    // the text's colour).
    const QColor &StyleFontColor() const { return FStyleFontColor; }
    void SetStyleFontColor(const QColor &v) { FStyleFontColor = v; }
    bool StyleFontBold() const { return FStyleFontBold; }
    void SetStyleFontBold(bool v);
    bool StyleFontItalic() const { return FStyleFontItalic; }
    void SetStyleFontItalic(bool v);
    bool StyleFontUnderline() const { return FStyleFontUnderline; }
    void SetStyleFontUnderline(bool v);
    const QString &StyleFontName() const { return FStyleFontName; }
    void SetStyleFontName(const QString &v);
    int StyleFontSize() const { return FStyleFontSize; }
    void SetStyleFontSize(int v);
    const QColor &ColorText() const { return FColorText; }
    void SetColorText(const QColor &v);
    const QColor &ColorBackground() const { return FColorBackground; }
    void SetColorBackground(const QColor &v);
    const QColor &ColorParaBackground() const { return FColorParaBackground; }
    void SetColorParaBackground(const QColor &v);
    // The colour of text without a colour of its own.
    const QColor &DefaultTextColor() const { return FDefaultTextColor; }
    bool CursorInTable() const;
    // The caret's paragraph is an item of a list without numbering.
    bool BulletList() const;

    // Conversions -------------------------------------------------------------
    // Text conversion Code applied to every item of the selection, or to
    // the format for further typing when nothing is selected.
    void ApplyStyleConversion(int Code);
    // Paragraph conversion Code applied to every paragraph of the selection
    // (the caret's paragraph when nothing is selected).
    void ApplyParaStyleConversion(int Code);
    QTextCharFormat ConvertTextStyle(const QTextCharFormat &Style, int Code) const;
    QTextBlockFormat ConvertParaStyle(const QTextBlockFormat &Style, int Code) const;
    // The link form of a format (blue, underlined, a link to Tag) and its
    // plain form (window text colour, not underlined, no link).
    static QTextCharFormat HyperlinkStyle(const QTextCharFormat &Style, const QString &Tag);
    static QTextCharFormat NonLinkStyle(const QTextCharFormat &Style);

    // Editing commands --------------------------------------------------------
    void InsertDate();
    void InsertTime();
    void SelectAll();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void PasteFromClipboardHTML();
    void PasteFromClipboardPlainText();
    // Inserts HTML at the caret: the fragment between the clipboard's
    // fragment markers when it has them, links with the known tracking
    // fragment removed, pictures only when they come as "data:" addresses.
    void InsertHTML(const QString &Html);
    // Text with anchors («<a href="X">T</a>», markers in any case): the
    // plain parts as text, each anchor as a link T to X.
    void InsertTextWithHyperlinks(const QString &Text);
    void InsertHyperlink();
    void EditHyperlink();
    void RemoveHyperlinks();
    bool HyperlinksInSelection() const;
    void RemoveFormatting();
    void UpdateHyperlinkStyle();
    void EditFont();
    void InsertImage();
    // Inserts the picture file FileName at the caret; raises when it cannot
    // be read as a picture of the kind its extension names.
    void InsertPictureFile(const QString &FileName);
    void AddTableRow();
    void EditTableProperties() {}
    // The command codes of the editor's pop-up menu.
    void ExecuteCommand(int Code);
    // The tag of the caret's item (empty when it is no link).
    QString CurrentItemTag() const;
    // Follows a link: template links are refused with a message, anything
    // else goes to the web browser.
    void OpenHyperlink(const QString &Tag);

    // Keys, callable directly: KeyDown with a Qt key and modifiers (pending
    // date and time insertion, address detection on Space and Enter),
    // KeyPress with the typed character (a null character: swallowed).
    void KeyDown(int Key, Qt::KeyboardModifiers Shift);
    void KeyPress(QChar &Key);
    // Address detection at the caret; True when a link was made.
    bool DetectAddress();

    bool CtrlD_Pressed = false;
    bool CtrlT_Pressed = false;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void UpdateColor();
    void ApplyMemoFont();
    void EndLinkAtCaret();
    void InsertLink(const QString &Title, const QString &Tag);
    // Converts the format of every item in the selection (only the selected
    // part of the first and last item, unless WholeItems) in one undo step.
    void ForEachSelectedItem(const std::function<QTextCharFormat(const QTextCharFormat &)> &convert,
                             bool WholeItems = false);

    TVekRichDocument *FDocument;
    QColor FColorBackground;
    QColor FColorText;
    QColor FColorParaBackground;
    QColor FDefaultTextColor = Qt::black;
    bool FInsertDateOK = true;
    bool FInsertTimeOK = true;
    bool FShowEditorPopup = true;
    QFont FStyleFont;
    QColor FStyleFontColor;
    bool FStyleFontBold = false;
    bool FStyleFontItalic = false;
    bool FStyleFontUnderline = false;
    QString FStyleFontName;
    int FStyleFontSize = 0;
    TFontDialog *dlgFont = nullptr;
    bool FSettingData = false;
    bool FLoaded = false;
    bool FApplyingFont = false;
};

// Start-up and shutdown of the editor's unit: the picture dialog is made
// on the first InsertImage; the shutdown writes its folder and filter back
// to the registry ("Software\Vek\" + the application's short name +
// "\RichEdit", section "Settings") and forgets it.
void InitVekRichEditUnit();
void DoneVekRichEditUnit();
