#pragma once

#include "views/sheets/SheetDialog.h"

// A sheet whose own view is not part of this build yet: its title, a Done
// button and a note, at the size the sheet will have; or, given a text, that
// text in a scrolling monospaced box (the legal notices).
class PendingSheet final : public SheetDialog {
    Q_OBJECT
public:
    PendingSheet(const QString &title, const QString &symbol, std::optional<QString> text, int width,
                 std::optional<int> height, QWidget *parent = nullptr);
};
