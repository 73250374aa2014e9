#pragma once

#include "app/gui/ControlTable.h"

class CDialogUnits;
class QWidget;

// Makes the widget for one row of the control table, placed by `units`,
// carrying the row's number as its object name, in its template state:
// enabled, unchecked, empty.
// Texts get the width their font needs when the table's is too narrow, so no
// font cuts them off.
QWidget* CreateControl(const ControlLayout& layout, const CDialogUnits& units, QWidget* parent);

// Widens a text control to the width its current text needs; never narrows
// it. For texts that change, such as counts.
void WidenToFitText(QWidget* control);
