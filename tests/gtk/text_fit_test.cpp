// The main window's texts under the fonts of common desktops, named by the desktop setting or
// only preferred by fontconfig, at window scales 1 and 2: every fixed text is whole inside its
// control and every control keeps the rectangle of the layout table. Each case needs a fresh
// process (fontconfig and GDK read their settings once), which every test here has.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "app/state.h"
#include "gtk/gtk_support.h"
#include "platform/gtk/ui_state.h"
#include "platform/platform.h"

namespace {

using gtk_test::PumpUntil;
using gtk_test::Settle;
using platform::gtk::ControlWidget;
using platform::gtk::MainWindowWidget;

enum class Named { BySetting, ByFontconfig };

struct FontCase {
  const char* Family;
  int Points;
  Named How;
  int Scale;
  // The desktop's text factor: the font resolution over 96 (GNOME's "Large Text" is 1.25).
  double Text = 1;
};

std::string NameOf(const ::testing::TestParamInfo<FontCase>& info) {
  std::string name = info.param.Family;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  name += std::to_string(info.param.Points);
  name += info.param.How == Named::BySetting ? "_setting" : "_fontconfig";
  name += "_scale" + std::to_string(info.param.Scale);
  if (info.param.Text != 1) name += "_text" + std::to_string(std::lround(info.param.Text * 100));
  return name;
}

void WriteFile(const std::string& path, const std::string& text) {
  g_mkdir_with_parents(g_path_get_dirname(path.c_str()), 0700);
  std::ofstream(path) << text;
}

// The desktop as the case says, written where GTK and fontconfig look for the user's settings
// (run-on-display made XDG_CONFIG_HOME private to this test).
void SetUpDesktop(const FontCase& c) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  const std::string size = std::to_string(c.Points);
  if (c.How == Named::BySetting) {
    WriteFile(std::string(config) + "/gtk-3.0/settings.ini",
              "[Settings]\ngtk-font-name=" + std::string(c.Family) + " " + size + "\n");
  } else {
    // The generic family, resolved by fontconfig to the font this user prefers.
    WriteFile(std::string(config) + "/gtk-3.0/settings.ini",
              "[Settings]\ngtk-font-name=Sans " + size + "\n");
    WriteFile(std::string(config) + "/fontconfig/fonts.conf",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
              "  <alias><family>sans-serif</family><prefer><family>" +
                  std::string(c.Family) + "</family></prefer></alias>\n</fontconfig>\n");
  }
  ASSERT_EQ(setenv("GDK_SCALE", std::to_string(c.Scale).c_str(), 1), 0);
  if (c.Text != 1) {
    // GTK multiplies the font resolution of the desktop's settings (Xft/DPI, where GNOME's
    // text-scaling-factor goes) by GDK_DPI_SCALE; either way the screen's resolution grows.
    ASSERT_EQ(setenv("GDK_DPI_SCALE", std::to_string(c.Text).c_str(), 1), 0);
  }
}

// The family Pango really draws a widget's text in.
std::string DrawnFamily(GtkWidget* widget) {
  PangoContext* context = gtk_widget_get_pango_context(widget);
  PangoFont* font = pango_context_load_font(context, pango_context_get_font_description(context));
  if (font == nullptr) return "";
  PangoFontDescription* description = pango_font_describe(font);
  std::string family = pango_font_description_get_family(description);
  pango_font_description_free(description);
  g_object_unref(font);
  return family;
}

// A rectangle in the coordinates of the top-level window.
struct Area {
  int Left, Top, Right, Bottom;
};

::testing::AssertionResult Within(const Area& inner, const Area& outer) {
  if (inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
      inner.Bottom <= outer.Bottom) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << inner.Left << "," << inner.Top << ")-(" << inner.Right << "," << inner.Bottom
         << ") is not inside (" << outer.Left << "," << outer.Top << ")-(" << outer.Right << ","
         << outer.Bottom << ")";
}

// The control's content box: its allocation less the theme's border and padding.
Area ContentOf(GtkWidget* control) {
  GtkAllocation place{};
  gtk_widget_get_allocation(control, &place);
  GtkStyleContext* style = gtk_widget_get_style_context(control);
  const GtkStateFlags state = gtk_style_context_get_state(style);
  GtkBorder border{}, padding{};
  gtk_style_context_get_border(style, state, &border);
  gtk_style_context_get_padding(style, state, &padding);
  return {place.x + border.left + padding.left, place.y + border.top + padding.top,
          place.x + place.width - border.right - padding.right,
          place.y + place.height - border.bottom - padding.bottom};
}

Area AllocationOf(GtkWidget* control) {
  GtkAllocation place{};
  gtk_widget_get_allocation(control, &place);
  return {place.x, place.y, place.x + place.width, place.y + place.height};
}

class DesktopFontTest : public ::testing::TestWithParam<FontCase> {
 protected:
  void SetUp() override {
    SetUpDesktop(GetParam());
    if (HasFatalFailure()) return;
    app::StartUp();
    ASSERT_TRUE(app::BuildMainWindow());
    window_ = MainWindowWidget();
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(window_); }));
    Settle();
  }
  void TearDown() override { platform::PlatformShutdown(); }

  GtkWidget* window_ = nullptr;
};

TEST_P(DesktopFontTest, FixedTextsAreWholeAndRectanglesAsTheTable) {
  const FontCase& c = GetParam();
  // The case is really what is drawn: the desktop's family and the window scale.
  EXPECT_EQ(DrawnFamily(gtk_bin_get_child(GTK_BIN(ControlWidget(0)))), c.Family);
  EXPECT_EQ(gdk_window_get_scale_factor(gtk_widget_get_window(window_)), c.Scale);
  if (c.Text != 1) {
    // The text comes out at about the user's size: the rectangles grew with it, so the fitting
    // takes off what it takes at factor 1 (a tenth or so), not a third.
    const platform::gtk::ControlFont& font = platform::gtk::Ui().Font;
    EXPECT_GE(font.Pixels, 0.8 * font.DesktopPixels) << font.DesktopPixels << " px asked";
  }
  for (int number = 0; number < 7; ++number) {
    SCOPED_TRACE("control " + std::to_string(number));
    GtkWidget* control = ControlWidget(number);
    ASSERT_NE(control, nullptr);
    const app::LayoutRow& row = app::State.LayoutTable[static_cast<size_t>(number)];
    GtkAllocation place{};
    gtk_widget_get_allocation(control, &place);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(control, platform::gtk::ClientAreaWidget(), 0, 0, &x, &y);
    // Each edge and length grown by the text factor on its own, rounded half away from zero.
    const auto grown = [&c](int64_t units) {
      return std::lround(static_cast<double>(units) * c.Text);
    };
    EXPECT_EQ(x, grown(row.X));
    EXPECT_EQ(y, grown(row.Y));
    EXPECT_EQ(place.width, grown(row.Width));
    EXPECT_EQ(place.height, grown(row.Height));
    if (number >= 5) continue;  // path fields: their text scrolls, only the rectangle counts
    GtkWidget* label = GTK_IS_BUTTON(control) ? gtk_bin_get_child(GTK_BIN(control)) : control;
    ASSERT_TRUE(GTK_IS_LABEL(label));
    // The accessible name is the text itself, whatever the font.
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(label)), platform::gtk::DisplayText(row.Text));
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    EXPECT_FALSE(pango_layout_is_ellipsized(layout));
    EXPECT_EQ(pango_layout_get_line_count(layout), 1);
    PangoRectangle ink{}, logical{};
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    int left = 0, top = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &left, &top);
    EXPECT_TRUE(Within({left + logical.x, top + logical.y, left + logical.x + logical.width,
                        top + logical.y + logical.height},
                       ContentOf(control)))
        << "logical extent";
    EXPECT_TRUE(
        Within({left + ink.x, top + ink.y, left + ink.x + ink.width, top + ink.y + ink.height},
               AllocationOf(control)))
        << "ink";
  }
}

constexpr FontCase kCases[] = {
    {"DejaVu Sans", 10, Named::BySetting, 1},      {"DejaVu Sans", 10, Named::BySetting, 2},
    {"DejaVu Sans", 10, Named::ByFontconfig, 1},   {"DejaVu Sans", 10, Named::ByFontconfig, 2},
    {"Cantarell", 11, Named::BySetting, 1},        {"Cantarell", 11, Named::BySetting, 2},
    {"Cantarell", 11, Named::ByFontconfig, 1},     {"Cantarell", 11, Named::ByFontconfig, 2},
    {"Noto Sans", 10, Named::BySetting, 1},        {"Noto Sans", 10, Named::BySetting, 2},
    {"Noto Sans", 10, Named::ByFontconfig, 1},     {"Noto Sans", 10, Named::ByFontconfig, 2},
    {"DejaVu Sans", 10, Named::BySetting, 1, 1.5}, {"Cantarell", 11, Named::BySetting, 1, 1.5},
    {"Noto Sans", 10, Named::BySetting, 1, 1.5},   {"DejaVu Sans", 10, Named::BySetting, 2, 1.5},
};

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopFontTest, ::testing::ValuesIn(kCases), NameOf);

}  // namespace
