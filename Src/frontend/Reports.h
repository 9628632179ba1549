// The host's two requests for what a movie holds: the details report and the data-rate records.
// Both answer only for a movie, and parse it when no native reader serves the file.
#pragma once

#include "platform/abi/ImportResult.h"
#include "platform/abi/MetadataRecords.h"

class Tovaline;

ImportResult GetFileAnalysisText(Tovaline& instance, AnalysisRecord& record);
ImportResult GetDataRateAnalysis(Tovaline& instance, DataRateRecord& record);
