#pragma once

#include "views/sheets/ModelSheet.h"

#include <QList>

class CoverageCategoryRow;
class CoverageMetric;
class QPushButton;
class QVBoxLayout;
class TextLabel;

// "What Works on This Mac": how many conversions work now, in four totals
// and per category, for the kind of file first in the queue (or the whole
// catalog).
class CoverageReportSheet : public ModelSheet {
    Q_OBJECT
public:
    explicit CoverageReportSheet(ConverterViewModel *model, QWidget *parent = nullptr);

    // The line under the title, by the first queued file.
    static QString subtitle(const std::optional<QUrl> &selectedFile);

protected:
    void refresh() override;

private:
    TextLabel *m_subtitle;
    CoverageMetric *m_ready;
    CoverageMetric *m_builtIn;
    CoverageMetric *m_missing;
    CoverageMetric *m_unsupported;
    QVBoxLayout *m_rowsLayout;
    QList<CoverageCategoryRow *> m_rows;
    QPushButton *m_openEngineSetup;
};
