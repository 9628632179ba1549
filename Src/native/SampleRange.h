// Whether a sample that a movie's table places in a file is there, as the file stands now.
#pragma once

#include <cstdint>
#include <string_view>

/// A table may claim any size for a sample, and a damaged one does: a sample that ends past the
/// end of its file is missing, and no buffer is to be made for it. The size is looked up anew for
/// each sample, as a recorder may still be writing the file. A file whose size cannot be looked up
/// is left to the read: it may still be open while its path is gone.
bool IsSampleInFile(std::u16string_view path, uint64_t offset, uint64_t size);
