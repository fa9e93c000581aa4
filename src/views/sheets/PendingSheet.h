#pragma once

#include "views/sheets/SheetDialog.h"

// A sheet whose own view is not part of this build yet: its title and a Done
// button, at the size the sheet will have.
class PendingSheet final : public SheetDialog {
    Q_OBJECT
public:
    PendingSheet(const QString &title, int width, std::optional<int> height, QWidget *parent = nullptr);
};
