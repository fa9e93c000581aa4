#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// A MIME header parameter written in the extended form of RFC 2231, which
// mail programs use for names that are not plain ASCII or that are long:
// `filename*=UTF-8''r%C3%A9sum%C3%A9.pdf`, or split into numbered pieces
// (`filename*0*=…; filename*1=…`), each piece percent-encoded when its key
// ends in `*`. The first encoded piece names the charset.
class ExtendedParameter {
public:
    // The decoded value of `name` from `parameters` (keys lower case, quotes
    // removed); nothing when the parameter is not given in extended form.
    static std::optional<QString> value(const QHash<QByteArray, QByteArray> &parameters, const QByteArray &name);

    // The same value's bytes as written, percent-escapes resolved but the
    // charset not applied (a multipart boundary, for example); the charset
    // named by the first encoded piece goes to `charset` when given.
    static std::optional<QByteArray> bytes(const QHash<QByteArray, QByteArray> &parameters, const QByteArray &name,
                                           QByteArray *charset = nullptr);
};
