// libFuzzer target: the MIME reader and the HTML helpers on arbitrary bytes.
#include "core/ConversionFailure.h"
#include "converters/email/EmailConverter.h"
#include "converters/email/EmailMessage.h"
#include "converters/email/HtmlSanitizer.h"
#include "converters/email/MIMEPart.h"

#include <cstddef>
#include <cstdint>

// Each run feeds the same bytes down two independent paths: the MIME reader and its consumers
// first, then the raw text straight to the sanitizer and the encoded-word decoder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // A ConversionFailure is how the reader rejects malformed input, so it counts as a normal
    // outcome; any other exception escapes and the fuzzer reports it.
    try {
        const MIMEPart root = MIMEPart::parse(bytes);
        const EmailMessage message(root.headers());
        (void)message.summaryHeaders();
        (void)root.attachmentNames();
        (void)root.firstBody("text/plain");
        // The HTML helpers are reached only when the parser finds a text/html body.
        if (const std::optional<QString> html = root.firstBody("text/html")) {
            (void)HtmlSanitizer::sanitize(ConversionEngine::bodyContent(*html));
            (void)ConversionEngine::plainText(*html);
        }
    } catch (const ConversionFailure &) {
    }
    // This runs whether or not parsing threw, so these helpers see every input.
    const QString text = QString::fromUtf8(bytes);
    (void)HtmlSanitizer::sanitize(text);
    (void)MIMEPart::decodeEncodedWords(text);
    return 0;
}
