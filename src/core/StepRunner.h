#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The 23 kinds of step that can perform one hop of a route. Some carry the id
// of the tool that transcodes, extracts or packs; `chain` carries a sub-route.
struct StepRunner {
    enum class Kind {
        copy,
        ffmpeg,
        afconvert,
        avconvert,
        videoFrame,
        magick,
        sips,
        icns,         // transcoder
        ico,
        libreOffice,
        pandoc,
        textutil,
        renderPDF,
        emlToHTML,
        emlToText,
        msgToEML,
        imageToHTML,  // transcoder
        comicToPDF,   // extractor
        comicRepack,  // extractor, packer
        comicCover,   // extractor
        pdfToText,
        pdfToComic,   // packer
        chain,        // extensions of the sub-route
    };

    Kind kind = Kind::copy;
    std::optional<QString> transcoder;  // icns, imageToHTML: "sips", "magick" or none
    QString extractor;                  // comicToPDF, comicRepack, comicCover: "unar" or "tar"
    QString packer;                     // comicRepack, pdfToComic: "zip" or "tar"
    QStringList extensions;             // chain

    static StepRunner simple(Kind kind) { return StepRunner{kind, std::nullopt, {}, {}, {}}; }
    static StepRunner icns(std::optional<QString> transcoder) { return {Kind::icns, std::move(transcoder), {}, {}, {}}; }
    static StepRunner imageToHTML(std::optional<QString> transcoder) { return {Kind::imageToHTML, std::move(transcoder), {}, {}, {}}; }
    static StepRunner comicToPDF(QString extractor) { return {Kind::comicToPDF, std::nullopt, std::move(extractor), {}, {}}; }
    static StepRunner comicRepack(QString extractor, QString packer) { return {Kind::comicRepack, std::nullopt, std::move(extractor), std::move(packer), {}}; }
    static StepRunner comicCover(QString extractor) { return {Kind::comicCover, std::nullopt, std::move(extractor), {}, {}}; }
    static StepRunner pdfToComic(QString packer) { return {Kind::pdfToComic, std::nullopt, {}, std::move(packer), {}}; }
    static StepRunner chain(QStringList extensions) { return {Kind::chain, std::nullopt, {}, {}, std::move(extensions)}; }

    bool operator==(const StepRunner &) const = default;
};

// One tool that a hop needs, with the reason shown to the user.
struct StepToolRequirement {
    QString toolID;
    QString reason;

    bool operator==(const StepToolRequirement &) const = default;
};

size_t qHash(const StepToolRequirement &requirement, size_t seed = 0);

// The planner's answer for one hop: a step kind and the tools it needs, at
// most one requirement per tool id (the first given wins).
class StepPlan {
public:
    StepPlan(StepRunner runner, const QList<StepToolRequirement> &requirements);

    const StepRunner &runner() const { return m_runner; }
    const QList<StepToolRequirement> &requirements() const { return m_requirements; }

private:
    StepRunner m_runner;
    QList<StepToolRequirement> m_requirements;
};
