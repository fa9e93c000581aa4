/*
 * Gives each sheet a text id and a hash; both depend on the kind alone, except for engine prompts,
 * where the prompt is added so that two different prompts count as two different sheets.
 */
#include "app/ActiveSheet.h"

#include <QHashFunctions>

QString ActiveSheet::id() const
{
    switch (m_kind) {
    case Kind::welcome: return QStringLiteral("welcome");
    case Kind::engineSetup: return QStringLiteral("engineSetup");
    case Kind::coverage: return QStringLiteral("coverage");
    case Kind::preferences: return QStringLiteral("preferences");
    case Kind::legal: return QStringLiteral("legal");
    case Kind::enginePrompt:
        // Gives "prompt-" followed by the UUID without braces, in upper case.
        return QStringLiteral("prompt-") + m_prompt.id.toString(QUuid::WithoutBraces).toUpper();
    case Kind::installing: return QStringLiteral("installing");
    }
    // Reached only when m_kind holds a value outside the enum; gives an empty string.
    return {};
}

size_t qHash(const ActiveSheet &sheet, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(sheet.kind()));
    // Other kinds always hold an empty prompt, so leaving it out keeps equal sheets hashing equal.
    if (sheet.kind() == ActiveSheet::Kind::enginePrompt)
        seed = combine(seed, sheet.prompt());
    return seed;
}
