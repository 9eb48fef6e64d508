#pragma once
// Marks what the rcui library exports; the build hides everything else.
#define RCUI_API __attribute__((visibility("default")))
