#pragma once

#include "app/EnginePrompt.h"
#include "views/sheets/ModelSheet.h"

#include <QList>

class PrimaryButton;
class QPushButton;
class QVBoxLayout;
class SymbolView;
class TextLabel;

// Asked on Convert when queued files need engines that are missing but can be
// installed, or broken but can be repaired: install (or repair) and convert,
// convert the ready files now, or cancel.
class EnginePromptSheet : public ModelSheet {
    Q_OBJECT
public:
    EnginePromptSheet(ConverterViewModel *model, const EnginePrompt &prompt, QWidget *parent = nullptr);

    // The engines' names: "an engine", "A", "A and B", "A, B and C".
    static QString names(const QStringList &names);
    static QString headline(const QStringList &names, bool anyBroken);
    static QString description(const QStringList &names, const QString &purpose);
    // How the install will run, by Homebrew's presence and the commands.
    static QString installNote(bool homebrewFound, const QList<ToolStatus> &tools);

protected:
    void refresh() override;

private:
    QList<ToolStatus> tools() const;
    void convertNow();

    EnginePrompt m_prompt;
    SymbolView *m_symbol;
    TextLabel *m_headline;
    TextLabel *m_description;
    QVBoxLayout *m_rowsLayout;
    QList<QWidget *> m_rows;
    QStringList m_rowKeys;
    TextLabel *m_readyFiles;
    TextLabel *m_note;
    QPushButton *m_cancel;
    QPushButton *m_convertNow;
    PrimaryButton *m_install;
};
