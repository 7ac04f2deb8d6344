// The program's sprite file as the Wine tests see it: the resource built into the test
// program from the same generated file the program carries.
#include <windows.h>

#include <string>

std::string program_sprite_file(void)
{
    HRSRC found = FindResourceA(nullptr, "Sprites.spr", "Sprites");
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const char *data = loaded ? static_cast<const char *>(LockResource(loaded)) : nullptr;
    return data ? std::string(data, SizeofResource(nullptr, found)) : std::string();
}
