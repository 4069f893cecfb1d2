// Files carried inside the program. Linux programs have no resource section, so the program
// registers its built-in byte blocks by name here, and ResFile reads one of them as a file.
#pragma once
#include <cstdint>

#include "pack/File.h"

namespace Vrn {

// Makes `size` bytes at `data` readable as resource `name`. Name and bytes are not copied and must
// outlive every ResFile opened on them. False when the table is full or the name is taken.
bool addResource(const char* name, const uint8_t* data, uint32_t size);
// Forgets every registered resource (open ResFiles keep their own copies).
void clearResources();

class ResFile : public MemFile {
public:
    // Copies resource `name` into the object; the mode is ignored (resources are read-only).
    // False, leaving the file empty, when no such resource exists or memory runs out.
    bool open(const char* name, const char* mode) override;
};

}  // namespace Vrn
