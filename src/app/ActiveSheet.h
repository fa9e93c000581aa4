#pragma once

#include "app/EnginePrompt.h"

#include <QString>

// The sheet shown over the main window.
class ActiveSheet {
public:
    enum class Kind { welcome, engineSetup, coverage, preferences, legal, enginePrompt, installing };

    ActiveSheet() = default;
    static ActiveSheet welcome() { return ActiveSheet(Kind::welcome); }
    static ActiveSheet engineSetup() { return ActiveSheet(Kind::engineSetup); }
    static ActiveSheet coverage() { return ActiveSheet(Kind::coverage); }
    static ActiveSheet preferences() { return ActiveSheet(Kind::preferences); }
    static ActiveSheet legal() { return ActiveSheet(Kind::legal); }
    static ActiveSheet enginePrompt(const EnginePrompt &prompt) { return ActiveSheet(Kind::enginePrompt, prompt); }
    static ActiveSheet installing() { return ActiveSheet(Kind::installing); }

    Kind kind() const { return m_kind; }
    // The prompt of an `enginePrompt` sheet; an empty prompt otherwise.
    const EnginePrompt &prompt() const { return m_prompt; }
    // Tells sheets apart: the case name, or "prompt-" and the prompt's UUID
    // in upper case, so every new prompt is a new sheet.
    QString id() const;

    bool operator==(const ActiveSheet &) const = default;

private:
    explicit ActiveSheet(Kind kind, EnginePrompt prompt = {}) : m_kind(kind), m_prompt(std::move(prompt)) {}

    Kind m_kind = Kind::welcome;
    EnginePrompt m_prompt;
};

size_t qHash(const ActiveSheet &sheet, size_t seed = 0);
