// The version resource of the built programs and of the installer, read back as the shell's
// file properties read it: each names the product, its maker and the one version of the build.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "product.h"

namespace {

// Reads each binary's version resource into one buffer and checks it in two forms: the fixed
// numeric block, then the strings stored under the first language and code page listed.
// VersionText carries the buffer and the string prefix from the test to value(). The buffer must
// be filled before any query, and the prefix built from the translation before value() is called.
// Queries return pointers into the buffer, so it must not be resized while they are in use.
struct VersionText {
    std::vector<char> data;
    std::string block;  // "\StringFileInfo\LANGCODE\" of the first translation
};

// An absent or empty string comes back as "<missing>", so the caller's comparison fails with a
// readable text and no null pointer is read.
std::string value(const VersionText &version, const char *name)
{
    void *text = nullptr;
    UINT length = 0;
    std::string path = version.block + name;
    if (!VerQueryValueA(version.data.data(), path.c_str(), &text, &length) || !length)
        return "<missing>";
    return static_cast<const char *>(text);
}

}  // namespace

TEST(ProgramVersion, EachProgramAndTheInstallerCarryTheProductsVersion)
{
    const struct {
        const char *variable;
        const char *file_name;
    } programs[] = {
        {"TF_PROGRAM", "Twinfolds.exe"},
        {"TF_UNINSTALL", "Uninstall.exe"},
        {"TF_SETUP", "Twinfolds-setup.exe"},
    };
    for (const auto &program : programs) {
        SCOPED_TRACE(program.file_name);
        const char *file = getenv(program.variable);
        // A failed ASSERT leaves the whole test, so the programs after this one go unchecked.
        ASSERT_NE(file, nullptr) << program.variable;
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeA(file, &handle);
        ASSERT_NE(size, 0u) << "no version resource in " << file;
        VersionText version;
        version.data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(file, 0, size, version.data.data()));

        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(version.data.data(), "\\", reinterpret_cast<void **>(&fixed),
                                   &length));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // MAKELONG takes the low word first, hence minor before major: version 1.2 gives
        // 0x00010002.
        EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(PRODUCT_VERSION_MINOR, PRODUCT_VERSION_MAJOR));
        EXPECT_EQ(fixed->dwProductVersionMS,
                  MAKELONG(PRODUCT_VERSION_MINOR, PRODUCT_VERSION_MAJOR));

        WORD *translation = nullptr;
        ASSERT_TRUE(VerQueryValueA(version.data.data(), "\\VarFileInfo\\Translation",
                                   reinterpret_cast<void **>(&translation), &length));
        // The length is in bytes: one translation is two WORDs, language then code page.
        ASSERT_GE(length, 4u);
        char block[64];
        // Four padded hex digits each form the block's name: 0x0409 and 0x04b0 give
        // "\StringFileInfo\040904b0\", 25 characters, well within the buffer.
        wsprintfA(block, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
        version.block = block;
        EXPECT_EQ(value(version, "ProductName"), PRODUCT_NAME);
        EXPECT_EQ(value(version, "CompanyName"), PRODUCT_COMPANY);
        EXPECT_EQ(value(version, "ProductVersion"), PRODUCT_VERSION_TEXT);
        EXPECT_EQ(value(version, "FileVersion"), PRODUCT_VERSION_TEXT);
        EXPECT_EQ(value(version, "OriginalFilename"), program.file_name);
        EXPECT_EQ(value(version, "LegalCopyright"), PRODUCT_COPYRIGHT);
    }
}
