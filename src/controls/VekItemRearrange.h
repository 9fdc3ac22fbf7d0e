// Rules shared by the rearrangeable item controls (list box, tree view,
// list view): the rearranging keys and the aligned clipboard text.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QKeyEvent;

// With rearrange on and Ctrl held, Down runs moveDown, Up runs moveUp and
// every key pressed with Ctrl is swallowed. Returns true when the key was
// consumed (the caller then skips its inherited handling).
bool VekRearrangeKey(QKeyEvent *e, bool rearrange, const std::function<bool()> &moveUp,
                     const std::function<bool()> &moveDown);

// Rows of cells as aligned text: each column is as wide as its longest cell;
// a cell is padded with blanks on the left when its column is right-aligned,
// otherwise on the right; cells are joined by two blanks and every line ends
// with CR LF. A row shorter than the column count gets empty cells.
QString VekAlignedText(const std::vector<QStringList> &rows, const std::vector<bool> &rightAligned);
