/*
 * Serves the host in two calls over the sample table of an enabled video track: without a buffer
 * it tells the size in bytes, with one it fills in the records.
 */
#include "Src/frontend/report/DataRate.h"

#include "Src/frontend/ReaderChoice.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/QTNativeReader.h"

#include <algorithm>

namespace Report {

ImportResult AnalyzeDataRate(const QTNativeReader& reader, DataRateRecord& record)
{
    const QT::IQTTrackRef track = FindEnabledTrack(reader.GetMovie(), kMediaVideo);
    if (!track || !track->HasLocalData()) {
        return ImportResult::Declined;
    }
    QT::SampleTable samples;
    // A table that cannot be read counts as empty, which ends in Declined with a size of 0.
    if (KVL::Failed(track->GetSampleTable(false, true, samples))) {
        samples.clear();
    }
    // The host's buffer holds the size that it was told by the first call.
    if (record.samples) {
        for (size_t at = 0; at < samples.size(); ++at) {
            const QT::SampleEntry& sample = samples[at];
            record.samples[at] = {sample.duration | (sample.isSync ? kDataRateSyncFlag : 0),
                                  sample.size};
        }
    } else if (std::all_of(samples.begin(), samples.end(),
                           [](const QT::SampleEntry& sample) { return sample.duration == 0; })) {
        // In the size call, samples that all have duration 0 count as no samples, so the host is
        // told 0 bytes and Declined.
        samples.clear();
    }
    record.size = uint32_t(samples.size() * sizeof(DataRateSample));
    return samples.empty() ? ImportResult::Declined : ImportResult::Ok;
}

} // namespace Report
