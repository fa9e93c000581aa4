#pragma once

#include "core/catalog/ConversionCatalog.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Builds the conversion catalog from the format tables and the route planner,
// so that every route it lists plans hop by hop with every tool working.
//
// Rules:
// - Formats: every extension the format tables know, each with the category
//   words of the tables it is in (audio, video, image, email, comic,
//   document; pdf and every office, text-system and pandoc format count as
//   document).
// - Each format has one class: comic, email, image (gif included), video
//   ("rm" included), audio ("aif" included), else document. A hop is only
//   considered between classes where the result means something:
//     audio -> audio;  video -> video, audio, still image or gif;
//     image -> image, pdf, html;  document -> document, pdf;
//     pdf -> document, image, comic;  email -> email, document, image;
//     comic -> comic, pdf, image.
//   A table (csv, tsv) is not turned into an OPML outline: an outline keeps
//   only headings, so it would be empty.
//   Image targets of other classes are the still images and gif; camera RAW
//   is never a target.
// - Pandoc output flavours that are written to files of other extensions
//   (revealjs, gfm, docbook5, plain ...) are formats but no conversion's end.
// - Conversions, one per ordered pair of distinct formats: a direct route
//   when the planner plans the hop; otherwise the shortest route through
//   the intermediates html, pdf, png, md, txt, wav, eml (tried in that order,
//   png first for a picture, at most three hops) whose every hop plans, kind "multi-stage"; nothing
//   when no such route exists. Multi-stage routes join only formats whose
//   classes allow it (the hop rule above, plus document to picture through
//   a PDF) and never start or end at a format only pandoc knows.
// - A hop planned for an engine that cannot perform it in any build (PAF
//   sound files with FFmpeg, Apple icons read by ImageMagick) does not plan
//   here, so routes go around it or the conversion is left out.
//   Same-format conversions ("same", including alias pairs such as
//   jpg/jpeg) only for audio, video and image formats, where the planner
//   re-encodes rather than copies.
// - id: source + "-to-" + target. category: "comic" when either end is a
//   comic archive, else the source's class. steps: hops of the route.
//   requiresMacApp: the route needs LibreOffice, the one engine that is a
//   desktop application rather than a command-line tool.
// - metadata: the counts of the file (advertisedTotal = recordCount = all
//   conversions; uniquePairCount = distinct source/target pairs).
class CatalogGenerator {
public:
    ConversionCatalog generate() const;

    // The catalog as JSON text: one record per line, stable order.
    static QByteArray toJson(const ConversionCatalog &catalog);

    // Every known extension, sorted.
    static QStringList extensions();
    // The single class of an extension (see above).
    static QString formatClass(const QString &extension);
    // Whether a hop between the two formats is worth offering.
    static bool sensibleHop(const QString &from, const QString &to);
};
