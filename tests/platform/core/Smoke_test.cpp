/*
 * Makes one quick call each to number formatting, date formatting and Variant tagging, as a
 * minimal check of the core library.
 */
#include "platform/core/Formatting.h"
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

using namespace zafiro::core;

TEST(CoreSmoke, FormatsAndConverts)
{
    EXPECT_EQ(FormatFloat("0.00", 1.005, TFormatSettings::Invariant()), "1.01");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", EncodeDate(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(Variant(int16_t(3)).VarType(), varSmallint);
}
