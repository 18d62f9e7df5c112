#pragma once
// The small previews of the two gradients: the background's four-corner gradient (the same
// picture a conversion draws as background) and the pencil's two-colour gradient.

#include <QImage>
#include <QtGlobal>

#include <array>

namespace draveth {

// w x h, Format_BGR888: row i runs from the mix of top-left and bottom-left at i / (h - 1) to
// the mix of top-right and bottom-right, pixel j at j / (w - 1) between them. Corners are
// top-left, top-right, bottom-left, bottom-right.
QImage cornerGradient(int w, int h, const std::array<quint32, 4> &corners);
// w x h, Format_BGR888: every row runs from first to second.
QImage twoColourGradient(int w, int h, quint32 first, quint32 second);

} // namespace draveth
