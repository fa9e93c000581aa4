#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// How the driver carries out one hop: which converter runs, plus the tool
// choices the planner made for the kinds that need them.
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
    std::optional<QString> transcoder;  // icns, imageToHTML: makes a PNG of the picture first (none: read directly)
    QString extractor;                  // comic kinds: unpacks the archive
    QString packer;                     // comicRepack, pdfToComic: writes the archive
    QStringList extensions;             // chain: every format on the way, both ends included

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

// A tool a hop needs and the reason the user is shown for it.
struct StepToolRequirement {
    QString toolID;
    QString reason;

    bool operator==(const StepToolRequirement &) const = default;
};

size_t qHash(const StepToolRequirement &requirement, size_t seed = 0);

// A planned hop: how it runs and what it needs, each tool once (the first
// reason given is kept).
class StepPlan {
public:
    StepPlan(StepRunner runner, const QList<StepToolRequirement> &requirements);

    const StepRunner &runner() const { return m_runner; }
    const QList<StepToolRequirement> &requirements() const { return m_requirements; }

private:
    StepRunner m_runner;
    QList<StepToolRequirement> m_requirements;
};
