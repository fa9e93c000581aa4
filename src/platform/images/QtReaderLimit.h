#pragma once

// Qt's image readers refuse pictures above one allocation limit, kept for
// the whole process. Every read of ours through Qt sets it first, always to
// the same value (what the picture limit of ImageCodecs takes, four bytes a
// pixel), so that what a read may take never depends on what the process
// read before it. Each caller bounds its own pictures below that.
namespace QtReaderLimit {

void apply();

} // namespace QtReaderLimit
