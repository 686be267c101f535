#include "office/NumberFormat.h"

#include <gtest/gtest.h>

using corrivo::office::NumberFormat;

TEST(NumberFormatSmoke, Renders) {
    EXPECT_EQ(NumberFormat().render(13800138000), "13800138000");
    EXPECT_EQ(NumberFormat::builtin(14).render(41408), "2013/5/14");
}
