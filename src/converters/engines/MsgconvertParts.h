#pragma once

#include "platform/documents/CompoundFile.h"

#include <QByteArray>
#include <vector>

// What msgconvert will meet in an Outlook message, found the way it finds
// it: a storage's name is read as its UTF-16 units' low bytes, every byte
// but an ASCII letter, digit or underscore standing as a space, and a
// storage is a recipient or an attachment when that text holds the marker
// anywhere. An attachment's "3701" storage whose parts all bear message
// part names is a message attached to it, read the same way.
namespace MsgconvertParts {

struct Parts {
    int depth = 0;        // how deeply attached messages lie inside one another
    int attachments = 0;  // of the message and of every message attached to it
    int recipients = 0;   // likewise
};

// The parts of a message whose directory is `tree` (CompoundFile::tree()).
Parts of(const std::vector<CompoundFile::Member> &tree);

// A storage's name as msgconvert reads it.
QByteArray readName(const QByteArray &nameBytes);

} // namespace MsgconvertParts
