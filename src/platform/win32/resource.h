// Resource numbers shared by orvanta.rc.in and the code that loads the resources (macros, as
// the resource compiler reads this header too).
#pragma once

// The program's icon (window class, title bar, taskbar, Explorer).
#define IDI_ORVANTA 1
