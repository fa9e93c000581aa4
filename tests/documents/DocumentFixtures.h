#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The rich sample document shared by the document tests, and the small
// helpers that build fixtures from it.
namespace DocumentFixtures {

// The sample's text, in reading order.
QStringList samplePhrases();
// The sample as HTML with an embedded 8×8 PNG.
QByteArray sampleHtml();
QByteArray samplePng();
// The sample as plain text and as RTF (the RTF for an .rtfd folder names
// its picture as the attachment "dot.png").
QByteArray sampleText();
QByteArray sampleRtfForRtfd();
// A web archive (binary property list) of the sample with its picture as a
// subresource; `imageUrl` overrides the picture's address in the page.
QByteArray sampleWebarchive(const QString &imageUrl = QString());

// The path of the textutil stand-in in the build tree.
QString textutilPath();

// Whether `text` holds every phrase, in order (case-sensitive).
bool containsInOrder(const QString &text, const QStringList &phrases, QString *missing);

} // namespace DocumentFixtures
