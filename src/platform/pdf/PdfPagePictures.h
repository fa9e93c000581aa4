#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Checks the JPEG pictures a PDF page draws before the page is drawn. The
// PDF engine decodes every picture of a page in full, once per scan, and
// nothing stops a drawing part-way, so a picture of a few hundred kilobytes
// with hundreds of scans over a large size, or a hundred pictures each
// within the limits, would hold a drawing for minutes; each one passes
// JpegScans' limits first, the page's pictures together one picture's
// decoding work (JpegScans::Tally), and a picture of several scans, whose
// coefficients the engine keeps beside the picture, the memory budget of
// ImageCodecs' picture limit. Pictures are found as the engine reaches them:
// through the page's resources (inherited along the page tree), forms,
// tiling patterns, Type 3 glyphs, soft masks of graphics states and of
// pictures, and inline pictures in any of their content streams. The
// objects are read with qpdf, as PdfPageTree reads them; a picture read
// once is counted again, but not read again, for another page drawing it.
class PdfPagePictures {
public:
    struct Verdict {
        enum class Outcome {
            drawable, // no picture passes a limit (or none could be read here)
            refused,  // `refusal` says which picture passes which limit
            stopped,  // the stop question answered true before the check ended
        };
        Outcome outcome = Outcome::drawable;
        // The end of a sentence: "a JPEG picture on page 2 has more than
        // 1000 scans; this program decodes at most 1000", or "the JPEG
        // pictures on page 2 take …".
        QString refusal;
    };

    // The document's bytes (kept while this object lives), or its file.
    explicit PdfPagePictures(const QByteArray &bytes);
    explicit PdfPagePictures(const QString &path);
    ~PdfPagePictures();
    PdfPagePictures(const PdfPagePictures &) = delete;
    PdfPagePictures &operator=(const PdfPagePictures &) = delete;

    // The pictures of page `index` of the `pageCount` pages the PDF engine
    // counts. Where the page tree as qpdf reads it holds another number of
    // pages, which page the engine means is not certain, and every page's
    // pictures are checked. `stopRequested` is asked before each picture
    // and now and then between.
    Verdict check(int index, int pageCount, const std::function<bool()> &stopRequested = {});

private:
    struct State;
    std::unique_ptr<State> d;
};
