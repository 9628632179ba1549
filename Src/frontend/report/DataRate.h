// The records from which the host draws a movie's data-rate graph: for each video sample its
// duration, marked when it is a sync sample, and its size.
#pragma once

#include "platform/abi/ImportResult.h"
#include "platform/abi/MetadataRecords.h"

class QTNativeReader;

namespace Report {

/// Without a buffer only the size is set. Declined (the host draws no graph) for a movie
/// without video, with its video in another file, or without samples.
ImportResult AnalyzeDataRate(const QTNativeReader& reader, DataRateRecord& record);

} // namespace Report
