#pragma once

#include "views/sheets/SheetDialog.h"

class QPlainTextEdit;

// The legal notices text, shown verbatim and selectable. It is handed the
// text alone, not the model.
class LegalNoticesSheet : public SheetDialog {
    Q_OBJECT
public:
    explicit LegalNoticesSheet(const QString &text, QWidget *parent = nullptr);

    QString text() const;

private:
    QPlainTextEdit *m_text;
};
