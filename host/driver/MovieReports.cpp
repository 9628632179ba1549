/*
 * Fetches the plug-in's text report and its data rate samples, each with one call for the size and
 * a second for the contents.
 */
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"

#include <cstring>

namespace Solvane {

std::string Movie::GetReport(uint32_t displayFlags) const
{
    // As an editor does: the size first, then the text into a buffer of that size.
    AnalysisRecord record{.displayFlags = displayFlags};
    Check(Send(Selector::GetAnalysisText, record), mName, "cannot make the report");
    if (record.bufferSize <= 0) {
        return {};
    }
    std::string text(size_t(record.bufferSize), '\0');
    record.buffer = text.data();
    Check(Send(Selector::GetAnalysisText, record), mName, "cannot make the report");
    // The size may count a NUL or unused room: 100 bytes that hold "abc" and then a NUL are cut to
    // 3.
    text.resize(strnlen(text.data(), text.size()));
    return text;
}

std::vector<DataRateSample> Movie::GetDataRates() const
{
    DataRateRecord record{};
    if (Send(Selector::GetDataRateAnalysis, record) != ImportResult::Ok) {
        return {};
    }
    std::vector<DataRateSample> samples(record.size / sizeof(DataRateSample));
    record.samples = samples.data();
    Check(Send(Selector::GetDataRateAnalysis, record), mName, "cannot read the data rates");
    // The size is in bytes, and the second call may have set a smaller one than the first.
    samples.resize(record.size / sizeof(DataRateSample));
    return samples;
}

} // namespace Solvane
