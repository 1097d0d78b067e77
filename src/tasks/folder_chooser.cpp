// Choosing the two folders. Their paths live only in the text of their path field's row.
#include "tasks/folder_chooser.h"

#include "app/state.h"
#include "tasks/survey.h"

namespace tasks {

using app::State;
using platform::Text;

void ChooseFolder(Text initialPath) {
  State.ChosenFolder = platform::FolderDialog(u" Choisissez un r\u00e9pertoire ", initialPath);
  if (State.ChosenFolder.empty()) {
    platform::ShowMessage(u" Information ", u"Selection canceled !", platform::kButtonsOk);
    State.ChosenFolder = initialPath;
  }
}

void FolderButtonCommand(int field) {
  State.ActiveFieldIndex = field;
  app::LayoutRow& row = State.LayoutTable[static_cast<size_t>(field)];
  ChooseFolder(row.Text);
  if (State.ChosenFolder != row.Text) row.Text = State.ChosenFolder;
  if (field == app::ImagesFolderField) SurveyImageFolder(row.Text);
  // Re-created even when unchanged: the new field replaces the old one under its number.
  platform::CreatePathField(field, {row.X, row.Y, row.Width, row.Height}, row.Text,
                            platform::kReadOnlyFlag);
}

void ImagesFolderButtonCommand() { FolderButtonCommand(app::ImagesFolderField); }
void SaveFolderButtonCommand() { FolderButtonCommand(app::SaveFolderField); }

}  // namespace tasks
