#pragma once
// Marks what the qb library exports; the build hides everything else.
#define QB_API __attribute__((visibility("default")))
