// The program's one global record, AppState, with the menus and the eight controls as data
// tables, and start-up, which fills it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace app {

using platform::Text;

// Menu item identifiers interleave the two menus: item k of menu m is m + k * (items in File - 1).
struct MenuTable {
  std::array<Text, 3> MenuTitles;
  std::array<int64_t, 3> MenuItemCounts{};
  std::array<std::array<Text, 3>, 2> MenuItemTexts;
  std::array<std::array<int64_t, 3>, 2> MenuItemIds{};
};

// The row number is the control number; a control's kind follows from it (ControlKindOf).
struct LayoutRow {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  platform::Text Text;
};

enum class ControlKind { Button, Label, PathField, List };

enum Control : int {
  GoButton = 0,
  ImagesFolderButton = 1,
  SaveFolderButton = 2,
  ImagesFolderLabel = 3,
  SaveFolderLabel = 4,
  ImagesFolderField = 5,
  SaveFolderField = 6,
  HiddenList = 7,
};
inline constexpr int kControlCount = 8;

ControlKind ControlKindOf(int row);

struct AppState {
  Text StartFolder;
  int64_t DisplayCount = 0;
  int64_t DisplayWidth = 0;
  int64_t DisplayHeight = 0;
  int64_t WindowWidth = 0;
  int64_t WindowHeight = 0;
  int64_t WindowX = 0;
  int64_t WindowY = 0;
  Text ChosenFolder;
  int64_t OutputFileApproved = 0;
  int64_t LastProbe = 0;
  int64_t ActiveFieldIndex = 0;
  int64_t LastEventKind = 0;
  uint8_t QuitRequested = 0;
  int64_t MenuNew = 0;
  int64_t MenuLoad = 0;
  int64_t MenuQuit = 0;
  int64_t MenuHelp = 0;
  int64_t MenuAbout = 0;
  app::MenuTable MenuTable;
  std::array<LayoutRow, kControlCount> LayoutTable;
};

// Alive for the whole run; start-up clears and fills it.
extern AppState State;

// The two folder paths live only in the text column of their path field's row.
inline Text& ImagesFolder() { return State.LayoutTable[ImagesFolderField].Text; }
inline Text& SaveFolder() { return State.LayoutTable[SaveFolderField].Text; }

// Prepares the platform layer, reads the working folder and the primary display, and fills
// State with its tables.
void StartUp();

}  // namespace app
