// The reader of uncompressed true-colour TGA files.
#pragma once

class CUlFrameBuffer;
class CUlString;

/// Allocates the frame and fills it with the file's 3- or 4-byte pixels, blue first. A file that is
/// refused leaves the frame as it was.
bool ReadTGAFile(CUlFrameBuffer& frame, const CUlString& path);
