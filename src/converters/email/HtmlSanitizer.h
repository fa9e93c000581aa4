#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Makes the HTML of an e-mail safe to show in a browser page that we write:
// scripts, event handlers, script links, embedded frames and objects, and
// every source that would load from the network are removed; the visible
// content and its formatting stay. The page's Content-Security-Policy is the
// first barrier; this is the second, for viewers that ignore it.
class HtmlSanitizer {
public:
    static QString sanitize(const QString &html);

    // The policy line for the page's head: no scripts, frames, forms or
    // remote loads; images only from data: and cid: addresses.
    static QString contentSecurityPolicyMeta();

private:
    struct Attribute {
        QString name;
        QString value;
        bool hasValue = false;
        bool decoded = false;  // value holds decoded text, not markup
    };

    // The CSS as the browser will read it, without anything that loads from
    // outside the message; no value when it cannot be made so.
    static std::optional<QString> sanitizeCss(const QString &css);
    // Character references decoded once, as a browser decodes an attribute.
    static QString decodeReferences(const QString &text);
    // CSS backslash escapes decoded, as the CSS reader does.
    static QString decodeCssEscapes(const QString &css);
    static bool keepAttribute(const QString &tag, Attribute &attribute);
    static bool isSafeLink(const QString &value);
    static bool isEmbeddableSource(const QString &value);
    static QString decodedForCheck(const QString &value);
};
