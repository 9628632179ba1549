// Binds an instance to its file, at first and again after the host has had it let go of its files.
#pragma once

#include "platform/abi/FileRecords.h"
#include "platform/abi/ImportResult.h"

class Tovaline;

ImportResult OpenFile(Tovaline& instance, FileReference* reference, const OpenRecord& record);
