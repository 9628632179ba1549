// Splitting, joining and resolving path texts. Either separator is accepted and results use the
// backslash. A path is rooted in a drive ("C:\"), a server ("\\name") or a single separator.
#pragma once

#include "engine/foundation/text/CUlString.h"

/// Any output may be null. The folder keeps its last separator and the extension its dot; double
/// quotes around the path are dropped.
void SplitPath(CUlString path, CUlString* drive, CUlString* folder, CUlString* name,
               CUlString* extension);
/// Joins the parts that are not empty with single separators; the extension's dot is optional.
CUlString MakePath(const CUlString& folder, const CUlString& subfolder, const CUlString& name,
                   const CUlString& extension);

/// Drive and folder, ending in a separator; empty for a bare name.
CUlString ExtractFolder(const CUlString& path);
/// Name and extension.
CUlString ExtractFileName(const CUlString& path);
/// With its dot.
CUlString ExtractExtension(const CUlString& path);
/// The name of the last folder of a folder's path.
CUlString ExtractFolderName(const CUlString& path);
/// Ends in a separator; empty when the path names no parent.
CUlString GetParentFolder(CUlString path);

/// Starts with a letter and a colon.
bool HasDrive(const CUlString& path);
/// Starts with two backslashes.
bool IsServerPath(const CUlString& path);
/// Rooted, and without a "." or ".." step.
bool IsAbsolutePath(const CUlString& path);
/// Resolves a relative path against the base folder, and "~" against the documents folder.
CUlString MakeAbsolutePath(const CUlString& path, const CUlString& baseFolder);

/// A folder inside the project folder comes back relative to it, starting with ".".
void SplitProjectRelativePath(const CUlString& path, CUlString& folder, CUlString& name);
/// Reduces the path of a network resource ("\\\usage|remote|local|provider:name") to its name.
void StripNetworkPrefix(CUlString& path);
