/*
 * Two helpers shared by the item controls. One turns Ctrl-modified key presses into move
 * callbacks. The other builds column-aligned text in two passes: it first finds each column's
 * widest cell, then pads every cell to that width.
 */
#include "controls/VekItemRearrange.h"

#include <QKeyEvent>

#include <algorithm>

bool VekRearrangeKey(QKeyEvent *e, bool rearrange, const std::function<bool()> &moveUp,
                     const std::function<bool()> &moveDown)
{
    if (!rearrange || !(e->modifiers() & Qt::ControlModifier))
        return false;
    if (e->key() == Qt::Key_Down)
        moveDown();
    else if (e->key() == Qt::Key_Up)
        moveUp();
    // Reached for any key held with Ctrl, not only the arrows. The callbacks' results are
    // discarded, so Ctrl+Up on the first item is still consumed.
    e->accept();
    return true;
}

QString VekAlignedText(const std::vector<QStringList> &rows, const std::vector<bool> &rightAligned)
{
    const size_t cols = rightAligned.size();
    std::vector<qsizetype> widths(cols, 0);
    for (const QStringList &row : rows)
        for (size_t k = 0; k < cols && k < size_t(row.size()); ++k)
            widths[k] = std::max(widths[k], row[qsizetype(k)].size());
    QString out;
    for (const QStringList &row : rows) {
        for (size_t k = 0; k < cols; ++k) {
            const QString cell = k < size_t(row.size()) ? row[qsizetype(k)] : QString();
            out += rightAligned[k] ? cell.rightJustified(widths[k]) : cell.leftJustified(widths[k]);
            if (k + 1 < cols)
                out += QStringLiteral("  ");
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}
