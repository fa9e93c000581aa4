/*
 * Builds the fixed tool catalog once and serves it through function-local statics. definitions()
 * holds the records in list order, and byID() and systemToolIDs() are derived from it on their
 * first call. lookup() scans that list and, for an unknown id, returns a neutral record instead of
 * failing. The qHash overloads let these records and the related structs serve as QHash and QSet
 * keys.
 */
#include "core/EngineTool.h"

namespace {

QList<EngineTool> makeDefinitions()
{
    // This note is shared by every record that the engine lambda makes.
    const QString homebrewNote = QStringLiteral("Installed separately through Homebrew. Velmora does not bundle it.");
    // Each Homebrew engine gets install and repair commands from its formula, so "--cask
    // libreoffice" yields "brew install --cask libreoffice" and "brew reinstall --cask
    // libreoffice". Its healthUsageStatus stays empty, so only an exit status of 0 counts as
    // healthy.
    auto engine = [&](QString id, QString name, QString purpose, QString formula, QString website, QString license,
                      QStringList health) {
        return EngineTool{id, name, purpose, QStringLiteral("brew install ") + formula,
                          QStringLiteral("brew reinstall ") + formula, website, license, homebrewNote, false, health,
                          std::nullopt};
    };
    // The same CPAN command serves msgconvert as both install and repair, since it rebuilds the
    // module from scratch either way.
    const QString cpan = QStringLiteral(
        "brew install perl cpanminus && PATH=\"$(brew --prefix perl)/bin:$PATH\" cpanm --notest Email::Outlook::Message");
    // System tools are named after their id and have no install or repair command. They also have
    // no health arguments, and they are the only records marked isSystemTool.
    auto system = [](QString id, QString purpose) {
        return EngineTool{id, id, purpose, std::nullopt, std::nullopt, QString(), QStringLiteral("Part of macOS"),
                          QStringLiteral("Ships with macOS. Nothing to install."), true, std::nullopt, std::nullopt};
    };
    // List order is display order. msgconvert is written out in full because it is tested with
    // --help, which ends with status 1 rather than 0.
    return {
        engine(QStringLiteral("ffmpeg"), QStringLiteral("FFmpeg"),
               QStringLiteral("Every audio and video format, video to GIF, and frames from any video"),
               QStringLiteral("ffmpeg"), QStringLiteral("https://ffmpeg.org"),
               QStringLiteral("LGPL 2.1+ / GPL 2+ (depends on the build)"),
               {QStringLiteral("-hide_banner"), QStringLiteral("-version")}),
        engine(QStringLiteral("soffice"), QStringLiteral("LibreOffice"),
               QStringLiteral("Word, Excel and PowerPoint files, exact office layouts in PDF, PDF to Word"),
               QStringLiteral("--cask libreoffice"), QStringLiteral("https://www.libreoffice.org"),
               QStringLiteral("MPL 2.0 / LGPL 3+"), {QStringLiteral("--version")}),
        engine(QStringLiteral("pandoc"), QStringLiteral("Pandoc"),
               QStringLiteral("Markdown, EPUB, reStructuredText, wiki markup and dozens of other text formats"),
               QStringLiteral("pandoc"), QStringLiteral("https://pandoc.org"), QStringLiteral("GPL 2+"),
               {QStringLiteral("--version")}),
        engine(QStringLiteral("magick"), QStringLiteral("ImageMagick"),
               QStringLiteral("WebP, PCX and EPS images, and the image formats macOS cannot write"),
               QStringLiteral("imagemagick"), QStringLiteral("https://imagemagick.org"),
               QStringLiteral("ImageMagick License"), {QStringLiteral("-version")}),
        engine(QStringLiteral("unar"), QStringLiteral("unar"), QStringLiteral("CBR comic books (RAR archives)"),
               QStringLiteral("unar"), QStringLiteral("https://theunarchiver.com/command-line"),
               QStringLiteral("LGPL 2.1"), {QStringLiteral("--version")}),
        EngineTool{QStringLiteral("msgconvert"), QStringLiteral("msgconvert"), QStringLiteral("Outlook MSG email files"),
                   cpan, cpan, QStringLiteral("https://github.com/mvz/email-outlook-message-perl"),
                   QStringLiteral("Perl 5 (Artistic or GPL)"),
                   QStringLiteral("Installed from CPAN with cpanminus. Velmora does not bundle it."), false,
                   QStringList{QStringLiteral("--help")}, 1},
        system(QStringLiteral("afconvert"), QStringLiteral("Audio: WAV, AIFF, CAF, M4A, AAC, FLAC, AU and Sound Designer II")),
        system(QStringLiteral("avconvert"), QStringLiteral("Video: MOV, MP4 and M4V, and their soundtrack as M4A")),
        system(QStringLiteral("textutil"), QStringLiteral("Documents: DOCX, DOC, ODT, RTF, HTML and plain text")),
        system(QStringLiteral("sips"), QStringLiteral("Images: JPEG, PNG, HEIC, AVIF, TIFF, GIF, BMP, TGA, PSD and camera RAW")),
        system(QStringLiteral("iconutil"), QStringLiteral("macOS app icons (ICNS)")),
        system(QStringLiteral("zip"), QStringLiteral("CBZ comic archives")),
        system(QStringLiteral("tar"), QStringLiteral("CBZ and CBT comic archives")),
    };
}

} // namespace

const QList<EngineTool> &EngineTool::definitions()
{
    // The list is built on the first call only; C++ makes this static initialisation happen once
    // even across threads.
    static const QList<EngineTool> definitions = makeDefinitions();
    return definitions;
}

const QHash<QString, EngineTool> &EngineTool::byID()
{
    // The map is filled from definitions() once. If an id appeared twice, insert would keep the
    // later record.
    static const QHash<QString, EngineTool> map = [] {
        QHash<QString, EngineTool> m;
        for (const EngineTool &tool : definitions())
            m.insert(tool.id, tool);
        return m;
    }();
    return map;
}

const QSet<QString> &EngineTool::systemToolIDs()
{
    // Only records built by the system lambda set isSystemTool, so the set holds exactly those
    // ids.
    static const QSet<QString> ids = [] {
        QSet<QString> s;
        for (const EngineTool &tool : definitions())
            if (tool.isSystemTool)
                s.insert(tool.id);
        return s;
    }();
    return ids;
}

EngineTool EngineTool::lookup(const QString &id)
{
    // A dozen short ids: comparing them costs less than hashing one string.
    for (const EngineTool &tool : definitions())
        if (tool.id == id)
            return tool;
    // An unknown id gets a record that is not a system tool, has no install command and no health
    // test, and whose name repeats the id.
    return EngineTool{id, id, QStringLiteral("External conversion helper"), std::nullopt, std::nullopt, QString(),
                      QStringLiteral("Unknown"), QStringLiteral("Review before bundling."), false, std::nullopt,
                      std::nullopt};
}

size_t qHash(const EngineTool &tool, size_t seed)
{
    // Every field except healthArguments and healthUsageStatus is hashed. Because == compares all
    // fields, equal records still hash alike. An absent command hashes the same as an empty one.
    return qHashMulti(seed, tool.id, tool.name, tool.purpose, tool.installCommand.value_or(QString()),
                      tool.repairCommand.value_or(QString()), tool.websiteURL, tool.licenseName, tool.distributionNote,
                      tool.isSystemTool);
}

size_t qHash(const ToolStatus &status, size_t seed)
{
    // The nested tool is hashed through the EngineTool overload above.
    return qHashMulti(seed, status.tool, status.resolvedPath.value_or(QString()), status.problem.value_or(QString()));
}

size_t qHash(const ConversionToolRequirement &requirement, size_t seed)
{
    // Hashes the same two fields that the requirement's id() joins.
    return qHashMulti(seed, requirement.tool, requirement.reason);
}

size_t qHash(const UnsupportedConversionStep &step, size_t seed)
{
    return qHashMulti(seed, step.source, step.target);
}
