// What Windows reads from orvanta.exe without running it: the version resource that Explorer's
// Properties show, the icon group it draws the file with, and the embedded manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The version resource, read as Explorer does.
// https://learn.microsoft.com/windows/win32/api/winver/nf-winver-verqueryvaluew
class VersionInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const DWORD size = ::GetFileVersionInfoSizeW(ORVANTA_EXE, nullptr);
    ASSERT_NE(size, 0u) << "no version resource, error " << ::GetLastError();
    data_.resize(size);
    ASSERT_TRUE(::GetFileVersionInfoW(ORVANTA_EXE, 0, size, data_.data()));
  }

  std::wstring Value(const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
    if (!::VerQueryValueW(data_.data(), key.c_str(), &value, &length) || length == 0) return L"?";
    return static_cast<const wchar_t*>(value);
  }

  std::vector<unsigned char> data_;
};

TEST_F(VersionInfoTest, FixedPartHoldsTheProjectVersion) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(data_.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD high = MAKELONG(ORVANTA_VERSION_MINOR, ORVANTA_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, ORVANTA_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release flag";

  // The one language block that Explorer looks up: U.S. English, Unicode.
  ASSERT_TRUE(::VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0409);
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 1200);
}

TEST_F(VersionInfoTest, TextsNameTheProgramItsVersionAndItsLicence) {
  EXPECT_EQ(Value(L"ProductName"), L"Orvanta");
  EXPECT_EQ(Value(L"FileDescription"), L"Orvanta");
  EXPECT_EQ(Value(L"OriginalFilename"), L"orvanta.exe");
  EXPECT_EQ(Value(L"FileVersion"), ORVANTA_VERSION);
  EXPECT_EQ(Value(L"ProductVersion"), ORVANTA_VERSION);
  EXPECT_EQ(Value(L"CompanyName"), L"the Orvanta developers");
  EXPECT_EQ(Value(L"LegalCopyright"), ORVANTA_COPYRIGHT);
}

// The raw resources, loaded as data.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(ORVANTA_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "error " << ::GetLastError();
  }
  void TearDown() override {
    if (module_) ::FreeLibrary(module_);
  }

  std::string Bytes(LPCWSTR type, int id) {
    const HRSRC found = ::FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(module_, found)));
    return std::string(bytes, ::SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

// The icon group, laid out as GRPICONDIR with its GRPICONDIRENTRY records.
// https://devblogs.microsoft.com/oldnewthing/20120720-00/?p=7083
TEST_F(ResourcesTest, IconGroupHoldsEverySizeFrom16To256) {
  const std::string group = Bytes(RT_GROUP_ICON, 1);
  ASSERT_GE(group.size(), 6u) << "no icon group 1";
  const auto* bytes = reinterpret_cast<const unsigned char*>(group.data());
  const unsigned count = bytes[4] | (bytes[5] << 8);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<int> widths;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char* entry = bytes + 6 + 14 * i;
    widths.push_back(entry[0] == 0 ? 256 : entry[0]);  // 0 stands for 256
    EXPECT_EQ(entry[1], entry[0]) << "square images";
    EXPECT_EQ(entry[6], 32) << "32-bit colour with alpha";
  }
  EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST_F(ResourcesTest, ManifestKeepsItsAssemblyVersionAndCommonControlsSix) {
  const std::string manifest = Bytes(RT_MANIFEST, 1);
  EXPECT_NE(manifest.find("name=\"Orvanta\" version=\"1.0.0.0\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
}

// Per-monitor aware, v2 first: Windows 10 1703 and later read dpiAwareness and take the first
// value they know; older builds read dpiAware, where "true/pm" is per-monitor. Without these the
// system stretches the window into blurred text on a scaled display.
// https://learn.microsoft.com/windows/win32/hidpi/setting-the-default-dpi-awareness-for-a-process
TEST_F(ResourcesTest, ManifestDeclaresPerMonitorDpiAwareness) {
  const std::string manifest = Bytes(RT_MANIFEST, 1);
  for (const char* element :
       {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
        "PerMonitorV2, PerMonitor</dpiAwareness>",
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
        "true/pm</dpiAware>",
        "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"}) {
    EXPECT_NE(manifest.find(element), std::string::npos) << element << "\n" << manifest;
  }
}

}  // namespace
