#pragma once
// The status bar of the programs: panels of fixed widths from the left, a width of 0 taking the
// rest of the bar. Panels show their texts as written: some show file names.

#include "plain_text.h"

#include <QLabel>
#include <QStatusBar>

#include <span>

inline void addStatusPanels(QStatusBar *bar, std::span<QLabel *> panels, std::span<const int> widths)
{
    for (size_t i = 0; i < panels.size() && i < widths.size(); ++i) {
        panels[i] = plainLabel(bar);
        if (widths[i] > 0) {
            panels[i]->setFixedWidth(widths[i]);
            bar->addWidget(panels[i]);
        } else {
            bar->addWidget(panels[i], 1);
        }
    }
}
