#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One header line after unfolding: name as written, value trimmed (raw bytes).
using MIMEHeader = QPair<QByteArray, QByteArray>;

// One parsed entity of an e-mail message: the message itself or one part of a
// multipart body. Works on the message's bytes as they stand in the file.
//
// Parts share the message's buffer: a part records where its body lies rather
// than holding a copy, so a deep or large message costs its size once.
class MIMEPart {
public:
    // Multipart levels below the root that are still parsed; deeper entities
    // are dropped like parts that fail to parse.
    static constexpr int maxDepth = 64;

    MIMEPart() = default;

    // Parses a whole entity. Throws ConversionFailure::invalidEmail when it
    // has no header.
    static MIMEPart parse(const QByteArray &text);

    static QList<MIMEHeader> parseHeaders(QByteArrayView block);
    static std::optional<QByteArray> header(const QList<MIMEHeader> &headers, QByteArrayView name);

    struct StructuredValue {
        QByteArray value;                          // main value, lower-cased
        QHash<QByteArray, QByteArray> parameters;  // keys lower-cased
    };
    static StructuredValue parseParameters(QByteArrayView value);

    // The texts of the parts of a multipart body.
    static QList<QByteArray> splitMultipart(const QByteArray &body, const QByteArray &boundary);

    static QByteArray decodeQuotedPrintable(QByteArrayView text);
    // Base64, ignoring bytes outside the alphabet; no value when the rest is
    // not well-formed Base64.
    static std::optional<QByteArray> decodeBase64(QByteArrayView text);
    static QString string(QByteArrayView bytes, QByteArrayView charset);
    static QString decodeEncodedWords(const QString &value);

    const QList<MIMEHeader> &headers() const { return m_headers; }
    QByteArray rawBody() const;
    const QByteArray &contentType() const { return m_contentType; }
    const QHash<QByteArray, QByteArray> &parameters() const { return m_parameters; }
    const QByteArray &transferEncoding() const { return m_transferEncoding; }
    const std::optional<QByteArray> &disposition() const { return m_disposition; }
    const QList<MIMEPart> &children() const { return m_children; }

    // The body with transfer encoding and charset undone; no value when the
    // body cannot be decoded.
    std::optional<QString> decodedText() const;
    // The decoded text of the first part of `type`, depth first, that is not
    // an attachment.
    std::optional<QString> firstBody(QByteArrayView type) const;
    // What a mail reader shows one after another: every inline part of a
    // multipart/mixed or multipart/digest body in order (nested ones opened
    // in turn), any other entity as one whole whose body firstBody() finds
    // (a multipart/alternative group gives one body). Attachments and parts
    // without text are left out.
    QList<MIMEPart> shownParts() const;
    // The names of all attachments in the tree, depth first. Names are for
    // display only.
    QStringList attachmentNames() const;

private:
    // Where a body lies in the shared buffer. `lineNormalized` bodies come
    // from a multipart split: their lines are cut at LF with carriage
    // returns stripped from both ends, and rejoined with LF.
    struct Span {
        qsizetype begin = 0;
        qsizetype end = 0;
        bool lineNormalized = false;
    };
    using Buffer = std::shared_ptr<const QByteArray>;

    static std::optional<MIMEPart> parseSpan(const Buffer &buffer, Span span, int depth);
    static QList<Span> splitSpan(const QByteArray &data, Span body, QByteArrayView boundary);
    static QByteArray materialize(const QByteArray &data, Span span);
    bool isAttachment() const;
    void collectShownParts(QList<MIMEPart> &parts) const;
    void collectAttachmentNames(QStringList &names) const;

    QList<MIMEHeader> m_headers;
    QByteArray m_contentType;
    QHash<QByteArray, QByteArray> m_parameters;
    QByteArray m_transferEncoding;
    std::optional<QByteArray> m_disposition;
    QList<MIMEPart> m_children;
    Buffer m_buffer;
    Span m_body;
};
