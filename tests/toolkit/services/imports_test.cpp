// The delay-loaded imports: the first call of a function goes through its stub, which loads the
// library from the system directory and must hand the function the caller's arguments and
// last-error code untouched. wsprintfA and VarI4FromR8 are called by nothing else, so their
// first calls are here; under Wine loading oleaut32 changes the last-error code.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>

extern "C" void *_imp__wsprintfA;  // the import slot, __imp__wsprintfA to the linker

namespace {

std::string module_path(HMODULE module)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length);
}

TEST(LazyImports, FirstCallKeepsArgumentsAndLastErrorAndBindsTheSystemLibrary)
{
    void *stub = _imp__wsprintfA;
    // Still pointing into the program, at the stub.
    HMODULE program = GetModuleHandleA(nullptr);
    HMODULE holder = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCSTR>(stub), &holder));
    ASSERT_EQ(holder, program);

    // A varargs call: the stub must leave the stack as the caller built it.
    char text[80];
    SetLastError(0xdeadbeef);
    int length = wsprintfA(text, "%d %s %c %u %x %d %d %d %s", 1, "two", '3', 4u, 0x5a, 6, 7, -8,
                           "nine");
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    EXPECT_STREQ(text, "1 two 3 4 5a 6 7 -8 nine");
    EXPECT_EQ(length, 24);

    // Bound: the slot now holds the library's own address, and the library is the system's.
    HMODULE user32 = GetModuleHandleA("user32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(_imp__wsprintfA, reinterpret_cast<void *>(GetProcAddress(user32, "wsprintfA")));
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, module_path(user32).c_str(),
                             -1, (std::string(system, n) + "\\user32.dll").c_str(), -1),
              CSTR_EQUAL)
        << module_path(user32);

    // Later calls go straight to the library and still see what the caller left.
    SetLastError(0x1234);
    EXPECT_EQ(wsprintfA(text, "%s-%d", "again", 10), 8);
    EXPECT_STREQ(text, "again-10");
    EXPECT_EQ(GetLastError(), 0x1234u);
}

TEST(LazyImports, LoadingALibraryLeavesTheCallersLastError)
{
    ASSERT_EQ(GetModuleHandleA("oleaut32.dll"), nullptr)
        << "oleaut32 is loaded already: the first call no longer loads a library";
    LONG rounded = 0;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(VarI4FromR8(41.6, &rounded), S_OK);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    EXPECT_EQ(rounded, 42);
    EXPECT_NE(GetModuleHandleA("oleaut32.dll"), nullptr);
}

}  // namespace
