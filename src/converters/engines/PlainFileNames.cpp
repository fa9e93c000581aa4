/*
 * Gives ImageMagick paths it cannot misread: plain paths pass unchanged, otherwise a symlink to
 * the input and a result path sit in a fresh temporary folder. Callers pass input() and output()
 * to the tool, then call deliver(); an empty m_folder marks that nothing was substituted.
 */
#include "converters/engines/PlainFileNames.h"

#include "core/ConversionEngine.h"
#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

// An extension fit for a plain name; anything else is left off (the tool
// recognises the content).
QString plainSuffix(const QString &extension)
{
    // Any non-ASCII letter or punctuation drops the whole suffix: "png" gives ".png", while
    // "tar.gz" gives nothing.
    for (const QChar c : extension)
        if (!(c.isDigit() || (c.unicode() < 0x80 && c.isLetter())))
            return {};
    return extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
}

} // namespace

bool PlainFileNames::isPlain(const QString &path)
{
    // A relative path is never plain, so a name starting with '-' is never handed over as it
    // stands.
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'/' || u == u'.' || u == u'_' || u == u'-' || u == u'+' || u == u' ';
        if (!plain)
            return false;
    }
    return true;
}

PlainFileNames::PlainFileNames(const QString &input, const QString &inputExtension, const QString &output,
                               const QString &outputExtension)
    : m_input(input), m_output(output), m_destination(output)
{
    if (isPlain(input) && isPlain(output))
        return;
    m_folder = m_temporaries.newFolder();
    m_input = QDir(m_folder).filePath(QStringLiteral("source") + plainSuffix(inputExtension));
    m_output = QDir(m_folder).filePath(QStringLiteral("result") + plainSuffix(outputExtension));
    const QString target = QFileInfo(input).absoluteFilePath();
    // The link points at the absolute input path, since a relative target would resolve against
    // the temporary folder.
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(m_input).constData()) != 0) {
        const int code = errno;
        throw PlatformError(QStringLiteral("“%1” could not be prepared for conversion: %2")
                                .arg(QFileInfo(input).fileName(), PlatformError::posix(code).message()),
                            code);
    }
}

// The folder goes with m_temporaries.
PlainFileNames::~PlainFileNames() = default;

void PlainFileNames::deliver() const
{
    // With no substitution, the tool already wrote m_destination itself.
    if (m_folder.isEmpty() || !QFileInfo::exists(m_output))
        return;
    ConversionEngine::replaceItem(m_destination, m_output);
}
