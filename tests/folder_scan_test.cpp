// Entry names judged as images, and the walk that hands them over.
#include "tasks/folder_scan.h"

#include <algorithm>

#include "support/scenario.h"

namespace {

using namespace testing_support;
using tasks::ImageKind;

struct NameCase {
  Text name;
  Text extension;
  ImageKind kind;
};

TEST(ImageNames, ExtensionAndKindByExactComparison) {
  const NameCase cases[] = {
      {u"photo.jpg", u"jpg", ImageKind::Jpeg},
      {u"photo.jpeg", u"jpeg", ImageKind::Jpeg},
      {u"photo.JPG", u"JPG", ImageKind::Jpeg},
      {u"photo.JPEG", u"JPEG", ImageKind::Jpeg},
      {u"photo.Jpg", u"Jpg", ImageKind::Other},
      {u"photo.jPeg", u"jPeg", ImageKind::Other},
      {u"photo.jpe", u"jpe", ImageKind::Other},
      {u"photo.png", u"png", ImageKind::Png},
      {u"photo.PNG", u"PNG", ImageKind::Png},
      {u"photo.Png", u"Png", ImageKind::Other},
      {u"photo.gif", u"gif", ImageKind::Other},
      {u"archive.tar.png", u"png", ImageKind::Png},     // only the last dot counts
      {u"holiday photo.jpg", u"jpg", ImageKind::Jpeg},  // a space before the dot is fine
      {u"photo.jp g", u"", ImageKind::Other},           // a space after the last dot is not
      {u".png", u"", ImageKind::Other},                 // a leading dot starts no extension
      {u"..png", u"png", ImageKind::Png},
      {u"photo.", u"", ImageKind::Other},
      {u"README", u"", ImageKind::Other},
      {u"", u"", ImageKind::Other},
      {u"a", u"", ImageKind::Other},
      {u".", u"", ImageKind::Other},
      {u"\u00e9t\u00e9.jpg", u"jpg", ImageKind::Jpeg},
      {u"photo.png ", u"", ImageKind::Other},
      // Path-like texts: a separator before the dot ends the name, a quote ends the extension.
      {u"dir/.png", u"", ImageKind::Other},
      {u"dir\\.png", u"", ImageKind::Other},
      {u"x.png/readme", u"", ImageKind::Other},
      {u"x.png\"tail", u"png", ImageKind::Png},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(tasks::ExtensionOf(c.name), c.extension);
    EXPECT_EQ(tasks::ImageKindOf(tasks::ExtensionOf(c.name)), c.kind);
  }
}

class ScanFolderTest : public ScenarioTest {
 protected:
  std::vector<Text> Walk(const Text& folder) {
    std::vector<Text> names;
    tasks::ScanFolder(folder, [&](const Text& name) {
      names.push_back(name);
      // Each step runs while the walk holds scan 0 open.
      EXPECT_EQ(platform::FolderEntryName(0), name);
    });
    EXPECT_FALSE(platform::NextFolderEntry(0)) << "scan 0 must be free after the walk";
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ScanFolderTest, HandsOverEveryEntryButTheDotsSubfoldersIncluded) {
  work.WriteFile(u"a.jpg", "a");
  work.WriteFile(u"README", "r");
  work.WriteFile(u".hidden.png", "h");
  work.MakeFolder(u"shots.png");
  EXPECT_THAT(Walk(work.Path()),
              testing::ElementsAre(u".hidden.png", u"README", u"a.jpg", u"shots.png"));
}

TEST_F(ScanFolderTest, EmptyMissingAndFileFoldersHandOverNothing) {
  work.MakeFolder(u"empty");
  work.WriteFile(u"file.txt", "x");
  EXPECT_THAT(Walk(work / Folder(u"empty")), testing::IsEmpty());
  EXPECT_THAT(Walk(work / Folder(u"missing")), testing::IsEmpty());
  EXPECT_THAT(Walk(work / Folder(u"file.txt")), testing::IsEmpty());
}

}  // namespace
