// A log in a text file with a size limit. The generation before, of this run or of the run before,
// is kept as "<path>.old". The log is only ever a regular file of its own: a link, a pipe or a
// device at the path leaves it closed. Engines that open it while another writes it, of the same
// process or of another, write one file. Lines end with CR LF. Any thread may write, and no failure
// ever reaches a writer.
#pragma once

#include "engine/foundation/files/CUlPosixFile.h"
#include "engine/foundation/log/CUlLog.h"
#include "engine/foundation/threads/CUlMutex.h"

class CUlLogFile : public CUlLog
{
public:
    /// The file opens with the first line. With `header`, it starts with facts about the machine.
    CUlLogFile(CUlString path, uint32_t limitKB, bool header);
    ~CUlLogFile() override;

    /// Starts a new file, the one before becoming the older generation, unless the log is open or
    /// another engine writes the file.
    bool Open();
    void Close();
    void WriteText(const char* text) override;
    /// Keeps the content as the older generation and opens a new file.
    virtual bool Rotate();

private:
    /// With `mayJoin`, a file that another engine writes is written on.
    bool OpenGeneration(bool mayJoin);
    bool IsOverLimit() const;

    CUlMutex mMutex;
    CUlPosixFile mFile;
    CUlString mPath;
    uint32_t mLimitKB;
    /// Made by the first opening and kept: at unload, its sources may be gone before the log is.
    CUlString mHeader;
    /// Opening and closing lines start no rotation, or a small limit would rotate for ever.
    bool mWritingOwnLines = false;
};
