#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

#include <optional>

// The pictures of an ICO or ICNS file as the file declares them, read from
// its directory without decoding anything. Each picture's size comes from
// the PNG or bitmap header it holds, not from the directory's own size byte
// (which tops out at 256, whatever the picture behind it holds); for a
// picture stored as PNG, where its PNG lies.
class IconContainer {
public:
    struct Entry {
        QSize size;        // invalid when the header cannot be read
        qint64 offset = 0; // of the picture's data in the file
        qint64 length = 0;
        bool png = false;
    };

    // The entries in file order (an ICO's are in the order Qt's reader counts
    // them); nothing when `data` is not an ICO or ICNS file.
    static std::optional<QList<Entry>> read(const QByteArray &data);

private:
    static std::optional<QList<Entry>> readIco(const QByteArray &data);
    static std::optional<QList<Entry>> readIcns(const QByteArray &data);
};
