// The note in the host's media cache that says whether a movie's first frame decoded natively, so
// that it is tried only once.
#pragma once

#include "Src/mpeg/CachedMedia.h"

/// Whether the test passed; nothing without a valid record.
std::optional<bool> ReadDecodeTestRecord(const CachedMedia& media);

/// A failure leaves the media without a record.
void WriteDecodeTestRecord(const CachedMedia& media, bool passed);
