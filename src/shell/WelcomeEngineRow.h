#pragma once

#include "core/EngineTool.h"
#include "views/kit/CardFrame.h"

class QCheckBox;
class SymbolView;
class TextLabel;

// One engine the welcome sheet offers: a tick box (a check mark when it is
// ready), name, tag and purpose, and how many conversions it would add.
class WelcomeEngineRow : public CardFrame {
    Q_OBJECT
public:
    WelcomeEngineRow(const QString &toolID, QWidget *parent = nullptr);

    QString toolID() const { return m_toolID; }
    void refresh(const ToolStatus &status, qint64 unlocks, bool ticked);

    // "needs repair", "large download" or nothing.
    static QString tag(const ToolStatus &status);

signals:
    // The user ticked or unticked the engine.
    void toggled(const QString &toolID, bool on);

private:
    QString m_toolID;
    SymbolView *m_ready;
    QCheckBox *m_tick;
    TextLabel *m_name;
    TextLabel *m_tag;
    TextLabel *m_purpose;
    TextLabel *m_count;
};
