#include <gtest/gtest.h>
TEST(MciCallPlaceholder, Builds) {}
