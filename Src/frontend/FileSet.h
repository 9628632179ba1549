// The set of files behind a movie: copying or moving it and following it to the new path, writing
// a trimmed copy, and listing the media files that it refers to. No failure loses a byte of any
// file: a destination is only ever made new, and only what a call made is taken away again.
#pragma once

#include "platform/abi/FileRecords.h"
#include "platform/abi/HostParams.h"
#include "platform/abi/ImportResult.h"

class Tovaline;

/// FileSetFailed leaves the instance on the source, and every file as it was.
ImportResult ManageFileSet(Tovaline& instance, const FileSetRecord& record);

/// The trimmed copy is written by the movie client; the source is only read. Its frames count at
/// the host's rate, as both roads count them, a held picture once for each frame it lasts; without
/// a rate, picture by picture. A copy that the host would not find described as its source, but
/// for its length and timecode, is removed again and answers BadFile.
ImportResult TrimFile(HostParams* hostParams, const FileAccessRecord& source,
                      const TrimRecord& trim);

/// The referenced files, sorted and each once; a movie without references lists itself. A count
/// of 0 asks for the number.
ImportResult GetInputFileList(HostParams* hostParams, InputFileListRecord& record);
