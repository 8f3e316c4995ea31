/*
 * Checks that a new KTErrorHandler compiles, links and starts at code 0.
 */
#include <gtest/gtest.h>
#include "foundation/kt_error_handler.h"
TEST(Smoke, Builds) { KTErrorHandler h; EXPECT_EQ(h.GetErrorCode(), 0); }
