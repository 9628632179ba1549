// The folders of the process and of the user, and the labels under which a folder tree shows the
// user's desktop and documents.
#pragma once

#include "engine/foundation/text/CUlString.h"

/// The folder of the running program, ending in a separator.
const CUlString& GetApplicationFolder();
const CUlString& GetApplicationFileName();
CUlString GetWorkingFolder();

enum class SpecialFolder
{
    Desktop = 0,
    Documents = 5,
    ApplicationData = 26,
};

/// The XDG folder, without a last separator; it need not exist. Empty when it cannot be resolved.
/// This system has no list of folder icons, so the icon index is always 0.
CUlString GetSpecialFolderPath(SpecialFolder folder, int32_t* iconIndex = nullptr);

/// These replace the label at the start of a path by its folder. "~" counts as the home label.
void ResolveDesktopEntry(CUlString& path);
void ResolveHomeEntry(CUlString& path);
/// These replace the folder at the start of a path by its label.
void MakeDesktopEntry(CUlString& path);
void MakeHomeEntry(CUlString& path);
