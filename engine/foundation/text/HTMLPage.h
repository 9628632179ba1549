// The fixed parts of the engine's HTML reports.
#pragma once

#include "engine/foundation/text/CUlString.h"

/// Everything up to the opening body tag. The title is HTML; the path may be empty.
CUlString MakeHTMLHeader(const CUlString& title, const CUlString& styleSheetPath);

CUlString GetHTMLStyleSheet();
