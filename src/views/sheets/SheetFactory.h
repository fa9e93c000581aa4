#pragma once

#include "app/ActiveSheet.h"

#include <QHash>
#include <functional>
#include <optional>

class ConverterViewModel;
class SheetDialog;
class QWidget;

// Builds the dialog of one sheet, parented to the main window. Sheets whose
// views are not built yet come out as PendingSheet at their final size.
class SheetFactory {
public:
    using Builder = std::function<SheetDialog *(ConverterViewModel *model, const ActiveSheet &sheet, QWidget *parent)>;

    SheetFactory();

    // Replaces the builder of one kind of sheet.
    void setBuilder(ActiveSheet::Kind kind, Builder builder);
    SheetDialog *make(ConverterViewModel *model, const ActiveSheet &sheet, QWidget *parent) const;

    // The sheet's fixed size: width, and height when it is not decided by the content.
    static int width(ActiveSheet::Kind kind);
    static std::optional<int> height(ActiveSheet::Kind kind);
    static QString title(ActiveSheet::Kind kind);
    static QString symbol(ActiveSheet::Kind kind);

private:
    QHash<int, Builder> m_builders;
};
